#pragma once

#include <functional>

class AudioPluginAudioProcessor;

namespace teqo
{
// The clip view's comparison button: blend 0 (the original) or 1 (the result) as one "Change
// clip settings" edit; the audio thread and the synchroniser hear of it, and `refresh` runs
// inside the edit. Never refused. Message thread.
void setClipComparison (AudioPluginAudioProcessor& processor, bool original, const std::function<void()>& refresh);

// Whether the clip view's blend control may move: a result and a source exist, nothing is under
// way, nothing is staged for review and, when bound to a host document, a clip is active there.
// Message thread.
bool clipBlendMayChange (AudioPluginAudioProcessor& processor);

// A move of the blend control as one "Change clip blend" edit, `refresh` inside it; false and no
// edit when it may not change. Message thread.
bool setClipViewBlend (AudioPluginAudioProcessor& processor, float blend, const std::function<void()>& refresh);
} // namespace teqo
