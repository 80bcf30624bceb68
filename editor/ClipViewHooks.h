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

// A drag of the blend control: one "Change clip blend" edit and one host gesture of the "blend"
// parameter around all its moves. The begin opens nothing and gives false when the blend may not
// change or a gesture is open already; only an open drag is ended. Message thread.
bool beginClipBlendDrag (AudioPluginAudioProcessor& processor);
void endClipBlendDrag (AudioPluginAudioProcessor& processor);
} // namespace teqo
