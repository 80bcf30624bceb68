#include "standalone/sessions/SessionFileWriter.h"

#include <cstring>
#include <utility>

namespace teqo
{
namespace
{
constexpr std::size_t bufferBytes = 1 << 18;
} // namespace

SessionFileWriter::SessionFileWriter (const juce::File& target)
    : file (target, FileAccess::shared), buffer (bufferBytes)
{
    // A folder where the session should be cannot be replaced by it; anything else that keeps the
    // temporary file from being made is the destination's fault.
    if (file.status().failed())
        opening = juce::Result::fail (target.isDirectory() ? cannotReplace : cannotWrite);
}

bool SessionFileWriter::write (const void* data, std::size_t size)
{
    if (status().failed())
        return false;

    written += (juce::int64) size;

    if (buffered + size <= bufferBytes)
    {
        std::memcpy (buffer.get() + buffered, data, size);
        buffered += size;
        return true;
    }

    return flush() && file.write (data, size);
}

bool SessionFileWriter::flush()
{
    return opening.wasOk() && file.write (buffer.get(), std::exchange (buffered, (std::size_t) 0));
}

juce::Result SessionFileWriter::commit()
{
    if (! flush())
        return status();

    const auto committed = file.commit();

    // Everything reached the disk but the rename failed: the old session is what remains.
    if (committed.failed() && committed.getErrorMessage().startsWith ("Could not replace "))
        return juce::Result::fail (cannotReplace);

    return committed;
}
} // namespace teqo
