#include "utilities/AtomicFile.h"
#include "utilities/PrivateFile.h"

#include "tests/support/PrivateFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
using test::fileMode;
using test::ScopedUmask;

// Every entry of the folder, sorted and joined by ", ", hidden ones included: the writer's
// temporary files are hidden.
juce::String entriesOf (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());

    names.sort (false);
    return names.joinIntoString (", ");
}

// Bytes as a string, so that empty ones compare too (the framework's comparison of two empty
// blocks hands memcmp null pointers).
std::string asBytes (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::string contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return asBytes (content);
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

//==============================================================================
TEST (AtomicFile, WritesTheBytesUnchanged)
{
    juce::MemoryBlock everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append (&i, 1);

    juce::MemoryBlock large (3 * 65536 + 17);
    juce::Random (7).fillBitsRandomly (large.getData(), large.getSize());

    const struct
    {
        const char* name;
        juce::MemoryBlock content;
    } cases[] = {
        { "nothing", {} },
        { "a line feed", bytesOf ("a\nb") },
        { "carriage return and line feed", bytesOf ("a\r\nb\r") },
        { "every byte value, a zero included", everyByte },
        { "several copy pieces", large },
    };

    const auto folder = test::temporaryHome().getChildFile ("written");

    for (const auto& c : cases)
    {
        for (const auto access : { FileAccess::shared, FileAccess::ownerOnly })
        {
            SCOPED_TRACE (c.name);
            const auto target = folder.getChildFile ("file.bin");
            ASSERT_TRUE (writeFileAtomically (target, c.content, access).wasOk());

            EXPECT_EQ (contentOf (target), asBytes (c.content));

            // A copy streams the same bytes through the same writer.
            const auto copy = folder.getChildFile ("copy.bin");
            ASSERT_TRUE (copyFileAtomically (target, copy, access).wasOk());
            EXPECT_EQ (contentOf (copy), asBytes (c.content));

            EXPECT_EQ (entriesOf (folder), "copy.bin, file.bin");
        }
    }

    // Text is written as its UTF-8 bytes: no byte order mark, no line-end rewriting.
    const auto text = folder.getChildFile ("text.json");
    ASSERT_TRUE (writeTextFileAtomically (text, juce::String::fromUTF8 ("{\"a\": \"\xc3\xa9\"}\n")).wasOk());
    EXPECT_EQ (contentOf (text), asBytes (bytesOf (juce::String::fromUTF8 ("{\"a\": \"\xc3\xa9\"}\n"))));
}

class AtomicFileUnderUmask : public ::testing::TestWithParam<mode_t> {};

TEST_P (AtomicFileUnderUmask, FilesAndMadeFoldersHaveTheAccessModes)
{
    const ScopedUmask mask (GetParam());
    const auto base = test::temporaryHome().getChildFile ("modes");
    ASSERT_TRUE (base.createDirectory().wasOk());
    const auto openMode = 0666 & ~(int) GetParam();

    {
        // The temporary file is private from its creation, before anything is in it.
        AtomicFileWriter writer (base.getChildFile ("made/for/secret.dat"), FileAccess::ownerOnly);
        ASSERT_TRUE (writer.write ("abc", 3));
        ASSERT_TRUE (writer.temporaryFile().existsAsFile());
        EXPECT_EQ (fileMode (writer.temporaryFile()), 0600);
        ASSERT_TRUE (writer.commit().wasOk());
    }

    EXPECT_EQ (fileMode (base.getChildFile ("made/for/secret.dat")), 0600);
    EXPECT_EQ (fileMode (base.getChildFile ("made/for")), 0700);
    EXPECT_EQ (fileMode (base.getChildFile ("made")), 0700);

    // An existing public file replaced as a private one becomes private.
    const auto replaced = base.getChildFile ("was-public.dat");
    ASSERT_TRUE (writeFileAtomically (replaced, bytesOf ("old")).wasOk());
    EXPECT_EQ (fileMode (replaced), openMode);
    ASSERT_TRUE (replacePrivateFile (replaced, bytesOf ("new")));
    EXPECT_EQ (fileMode (replaced), 0600);

    ASSERT_TRUE (writeFileAtomically (base.getChildFile ("shared/document.wav"), bytesOf ("x")).wasOk());
    EXPECT_EQ (fileMode (base.getChildFile ("shared/document.wav")), openMode);
    EXPECT_EQ (fileMode (base.getChildFile ("shared")), 0777 & ~(int) GetParam());
}

INSTANTIATE_TEST_SUITE_P (Umasks, AtomicFileUnderUmask, ::testing::Values (mode_t (022), mode_t (000)),
                          [] (const auto& row) { return row.param == 0 ? "umask000" : "umask022"; });

//==============================================================================
TEST (AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    // Tests may run with rights that ignore file modes, so the failures are made by the paths.
    const auto folder = test::temporaryHome().getChildFile ("failures");
    const auto old = folder.getChildFile ("old.txt");
    ASSERT_TRUE (writeTextFileAtomically (old, "old content").wasOk());
    ASSERT_TRUE (folder.getChildFile ("a folder").createDirectory().wasOk());

    const struct
    {
        const char* name;
        std::function<juce::Result()> write;
        juce::String messageStart;
    } cases[] = {
        { "a folder where the file goes", [&] { return writeTextFileAtomically (folder.getChildFile ("a folder"), "x"); },
          "Could not write \"" },
        { "a file where a folder goes", [&] { return writeTextFileAtomically (old.getChildFile ("inside.txt"), "x"); },
          "Could not create the folder \"" },
        { "a copy of a missing file", [&] { return copyFileAtomically (folder.getChildFile ("missing.txt"), old); },
          "Could not open \"" },
        { "a copy of a folder", [&] { return copyFileAtomically (folder.getChildFile ("a folder"), old); },
          "Could not read \"" },
        { "nothing named", [&] { return writeTextFileAtomically (juce::File(), "x"); },
          "Could not write a file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = c.write();
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.messageStart)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (".")) << "a full sentence";
        EXPECT_EQ (old.loadFileAsString(), "old content");
        EXPECT_EQ (entriesOf (folder), "a folder, old.txt");
        EXPECT_EQ (entriesOf (folder.getChildFile ("a folder")), "");
    }

    {
        // A writer given up before its commit replaces nothing.
        AtomicFileWriter writer (old, FileAccess::shared);
        ASSERT_TRUE (writer.write ("new", 3));
        EXPECT_NE (entriesOf (folder), "a folder, old.txt") << "the hidden temporary file exists while writing";
    }

    EXPECT_EQ (old.loadFileAsString(), "old content");
    EXPECT_EQ (entriesOf (folder), "a folder, old.txt");
}
} // namespace
} // namespace teqo
