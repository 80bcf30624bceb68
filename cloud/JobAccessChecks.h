#pragma once

#include "cloud/JobHttp.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
// The two questions a new job asks the service before any audio goes up: does the dirovi
// zoda the editor believes active belong to this processing device, and may the account use
// the chosen processing at the price and quality the user accepted. Each check either lets
// the request go on or fails with the one text the user reads. Both go through the job
// thread's own request primitive (`send`), without the processing-device header.

// The user's texts of failed checks.
namespace accessCheckText
{
inline constexpr const char* diroviZoda = "Could not verify Dirovi Zoda. Refresh before processing.";
inline constexpr const char* highQuality = "High Quality access, limits or pricing changed. Review the quality setting.";
inline constexpr const char* price = "The processing price changed. Review the new price.";
inline constexpr const char* unavailable = "The selected vocal processing is unavailable. Review your settings.";
} // namespace accessCheckText

// The proof {"session_id", "device_token"} that the reply of GET /v1/dirovi-zoda shows a
// running pass owned by this device, or void when it does not. Pure; any thread.
juce::var diroviZodaProcessingProof (const juce::var& reply, const juce::String& deviceToken);

// The dirovi zoda check, for a request with a device token and no known job. A service
// without the pass (404, 405, 501) or a pass this device does not own lets the request go
// on as it is; a usable pass puts its proof into the metadata's "dirovi_zoda". Job thread.
juce::Result checkDiroviZoda (const JobRequestFunction& send,
                              const juce::String& accessToken,
                              const juce::String& deviceToken,
                              juce::DynamicObject& jobMetadata);

// True when the selection asks for something the processing access decides: high quality, a
// choir, clean-only, enhancement or an active source clean-up. Pure; any thread.
bool processingAccessNeeded (const juce::var& selection);

// The processing access check of a new request that is not a repeat: asks GET
// /v1/processing-access when processingAccessNeeded, then tests high quality against the
// clip's length (`wav` is the clip as WAV bytes), the recorded-vocal price and the
// availability, in that order. Job thread.
juce::Result checkProcessingAccess (const JobRequestFunction& send,
                                    const juce::String& accessToken,
                                    const juce::var& selection,
                                    const juce::MemoryBlock& wav);

// The JSON text that stored and compared selections use: the framework's multi-line layout,
// at most 15 decimal places. Any thread.
juce::String multiLineJson (const juce::var& value);
} // namespace teqo
