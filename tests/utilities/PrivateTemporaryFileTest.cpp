#include "utilities/PrivateFile.h"

#include "tests/support/PrivateFiles.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
TEST (PrivateTemporaryFile, IsOwnerOnlyUnderAnOpenUmaskAndKeepsOnlyAPlainExtension)
{
    const test::ScopedUmask umask (022);
    const juce::MemoryBlock bytes ("voice", 5);

    const auto file = createPrivateTemporaryFile (".wav", bytes);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileExtension(), ".wav");
    EXPECT_EQ (test::fileMode (file), 0600);

    juce::MemoryBlock read;
    file.loadFileAsData (read);
    EXPECT_EQ (read, bytes);
    file.deleteFile();

    const auto withoutDot = createPrivateTemporaryFile ("mp3", bytes);
    EXPECT_EQ (withoutDot.getFileExtension(), ".mp3");
    withoutDot.deleteFile();

    for (const auto* extension : { "./../x", ".a/b", ".w v" })
        EXPECT_FALSE (createPrivateTemporaryFile (extension, bytes).exists()) << extension;
}
} // namespace
} // namespace teqo
