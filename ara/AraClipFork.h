#pragma once

#include "ara/AraArchivedClip.h"

#include <memory>

namespace teqo
{
// A copy of the clip under a new clip id that keeps its audio, its result and its job history
// (the old clip's finished jobs are inherited) but carries no saved cloud job; its recovery
// record is kept only when it still describes a finished result of this history. Not
// materialised: the copy's state still names the source's files. Null when the source's saved
// state cannot be read or its workspace is not an object. Pure: no files, no locks; the source
// is not changed. Any thread but the audio thread.
std::shared_ptr<AraArchivedClip> araForkClip (const AraArchivedClip& source);
} // namespace teqo
