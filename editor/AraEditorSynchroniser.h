#pragma once

#include "editor/EditorSeams.h"

#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
// The editor's side of its processor's ARA clip synchroniser; none for a processor without one.
// The first one made also lets every synchroniser find the open editor of its processor.
// Message thread.
std::unique_ptr<EditorAraSynchroniser> makeEditorAraSynchroniser (AudioPluginAudioProcessor& processor);
} // namespace teqo
