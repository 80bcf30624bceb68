#include "utilities/PrivateFile.h"

namespace teqo
{
bool replacePrivateFile (const juce::File& target, const juce::MemoryBlock& content)
{
    return writeFileAtomically (target, content, FileAccess::ownerOnly).wasOk();
}
} // namespace teqo
