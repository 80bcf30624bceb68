#pragma once

// The messages that page commands leave for the page: in the editor notice ("billingNotice"), or
// as the clone's message for "locateReference".
namespace teqo::commandNotice
{
inline constexpr const char* priceChanged = "The processing price changed. Review the new price.";
inline constexpr const char* recordedVocalChanged = "The vocal processing or its price changed. Review your settings.";
inline constexpr const char* qualityChanged = "High Quality access or pricing changed. Review the quality setting.";
inline constexpr const char* locateReference = "Locate the saved reference or choose a new clip to continue.";
inline constexpr const char* clipChanged = "The current clip changed. Please choose the clip or audio file again.";
inline constexpr const char* busy = "Finish capture or processing before replacing this clip.";
inline constexpr const char* settingsChanged = "The clip settings changed. Review them before processing again.";
inline constexpr const char* offline = "Connect to TEQO before processing this clip.";
inline constexpr const char* microphoneSettings = "Open System Settings > Privacy & Security > Microphone to enable microphone access.";
} // namespace teqo::commandNotice
