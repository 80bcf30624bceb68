#include "workspace/TrustedMediaPaths.h"
#include "workspace/WorkspaceCloneReferences.h"

#include "tests/support/AudioTestFiles.h"
#include "tests/support/PrivateFiles.h"
#include "tests/workspace/RecipeTestSupport.h"
#include "utilities/FileHash.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;

constexpr auto referenceMediaFolder = "/media/teqo-refs";
const auto checksum = juce::String::repeatedString ("a", 64);

juce::var entry (const juce::String& localId = test::sampleLocalCopyId)
{
    auto value = json (R"({"consentVersion": "2026-10-08", "sourceSha256": "", "selection": {"start": 1, "seconds": 8, "duration": 30, "name": "Take 1", "peaks": [0.5, 0.25]}, "extra": 1})");
    value = with (value, "reference", with (test::minimalClone(), "localId", localId));
    value = with (value, "path", juce::String (referenceMediaFolder) + "/ref-" + localId + ".wav");
    value = with (value, "sha256", checksum);
    value = with (value, "sourcePath", juce::String (referenceMediaFolder) + "/source.wav");
    return with (value, "sourceSha256", juce::String::repeatedString ("b", 64));
}

juce::String saved (const juce::Array<juce::var>& entries, const juce::var& draft = {}, const juce::String& clipId = {})
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("references", entries);
    object->setProperty ("draft", draft);
    object->setProperty ("clipId", clipId);
    return juce::JSON::toString (juce::var (object));
}

juce::String localIdAt (int index)
{
    return juce::String::toHexString (0x10000000 + index) + "-7425-40de-944b-e07fc1f90ae7";
}

class WorkspaceCloneReferencesTest : public ::testing::Test
{
protected:
    ScopedTrustedMediaFolder trusted { juce::File (referenceMediaFolder) };
    WorkspaceCloneReferences store;
};

TEST_F (WorkspaceCloneReferencesTest, KeepsTheFirst128ValidEntriesInOrderWithTheirCut)
{
    juce::Array<juce::var> entries;

    for (int i = 0; i < 200; ++i)
        entries.add (entry (localIdAt (i)));

    store.restore (saved (entries));

    ASSERT_EQ (store.references.size(), WorkspaceCloneReferences::maxReferences);
    EXPECT_EQ (store.references.getFirst()["reference"]["localId"].toString(), localIdAt (0));
    EXPECT_EQ (store.references.getLast()["reference"]["localId"].toString(), localIdAt (127));

    const auto& first = store.references.getFirst();
    EXPECT_EQ (test::text (first["selection"]), R"({"start": 1.0, "seconds": 8.0, "duration": 30.0, "name": "Take 1", "peaks": [0.5, 0.25]})");
    EXPECT_FALSE (first.hasProperty ("extra"));

    // What was saved comes back the same.
    const auto form = store.savedForm();
    WorkspaceCloneReferences reloaded;
    reloaded.restore (form);
    EXPECT_EQ (reloaded.savedForm(), form);
}

TEST_F (WorkspaceCloneReferencesTest, DropsEntriesThatBreakARule)
{
    const juce::String inRoot = juce::String (referenceMediaFolder) + "/";
    const struct
    {
        const char* name;
        const char* key;
        juce::var value;
    } cases[] = {
        { "upper-case checksum digit", "sha256", juce::String::repeatedString ("a", 63) + "A" },
        { "63-digit checksum", "sha256", juce::String::repeatedString ("a", 63) },
        { "65-digit checksum", "sha256", juce::String::repeatedString ("a", 65) },
        { "relative path", "path", "refs/ref.wav" },
        { "4097-character path", "path", inRoot + juce::String::repeatedString ("p", 4097 - inRoot.length()) },
        { "path outside the product's folders", "path", "/etc/passwd" },
        { "path that climbs out", "path", inRoot + "../../etc/passwd" },
        { "other consent date", "consentVersion", "2026-10-07" },
        { "no clone reference", "reference", juce::var() },
    };

    for (const auto& c : cases)
    {
        store.restore (saved ({ with (entry(), c.key, c.value) }));
        EXPECT_TRUE (store.references.isEmpty()) << c.name;
    }

    store.restore (saved ({ with (entry(), "path", inRoot + juce::String::repeatedString ("p", 4096 - inRoot.length())) }));
    EXPECT_EQ (store.references.size(), 1) << "a 4096-character path is allowed";
}

TEST_F (WorkspaceCloneReferencesTest, KeepsTheCutOnlyWhenAllThreeOfItsFieldsPass)
{
    for (const auto& broken : { with (entry(), "selection", json (R"({"start": 5, "seconds": 60, "duration": 30})")),
                                with (entry(), "sourcePath", "/tmp/elsewhere.wav"),
                                without (entry(), "sourceSha256") })
    {
        store.restore (saved ({ broken }));
        ASSERT_EQ (store.references.size(), 1);
        const auto* kept = store.references.getFirst().getDynamicObject();
        EXPECT_EQ (kept->getProperties().size(), 4);
        EXPECT_FALSE (kept->hasProperty ("sourcePath") || kept->hasProperty ("selection"));
    }
}

TEST_F (WorkspaceCloneReferencesTest, DraftLoadsOnlyWhenItNamesAKeptEntry)
{
    const auto draft = with (test::minimalClone(), "localId", test::sampleLocalCopyId);
    const auto longClipId = juce::String::repeatedString ("c", 120);

    store.restore (saved ({ entry() }, draft, longClipId));
    EXPECT_EQ (store.draft["localId"].toString(), test::sampleLocalCopyId);
    EXPECT_EQ (store.draftClipId, juce::String::repeatedString ("c", 100));

    store.restore (saved ({ entry (localIdAt (1)) }, draft, longClipId));
    EXPECT_TRUE (store.draft.isVoid());
    EXPECT_TRUE (store.draftClipId.isEmpty());
}

TEST_F (WorkspaceCloneReferencesTest, ABareArrayLoadsItsEntriesAndDamagedTextLoadsNothing)
{
    store.restore (juce::JSON::toString (juce::var (juce::Array<juce::var> { entry(), entry (localIdAt (2)) })));
    EXPECT_EQ (store.references.size(), 2);
    EXPECT_TRUE (store.draft.isVoid());

    store.intakeBusy = true;

    for (const auto* text : { "{not json", "{}", "[]", "{\"references\": 7}" })
    {
        store.restore (text);
        EXPECT_TRUE (store.references.isEmpty()) << text;
        EXPECT_FALSE (store.intakeBusy);
    }
}

//==============================================================================
// The store's operations on its records.

juce::var reference (const juce::String& localId)
{
    return with (test::minimalClone(), "localId", localId);
}

juce::var referenceRecord (const juce::String& localId, const juce::String& path = {}, const juce::String& sha = {})
{
    auto value = json (R"({"consentVersion": "2026-10-08"})");
    value = with (value, "reference", reference (localId));
    value = with (value, "path", path.isNotEmpty() ? path : juce::String (referenceMediaFolder) + "/" + localId + ".wav");
    return with (value, "sha256", sha.isNotEmpty() ? sha : checksum);
}

TEST_F (WorkspaceCloneReferencesTest, PutKeepsOneRecordPerIdentityAndTheNewest128)
{
    for (int i = 0; i < 129; ++i)
        store.put (referenceRecord (localIdAt (i)), "clip-" + juce::String (i));

    ASSERT_EQ (store.references.size(), 128);
    EXPECT_EQ (store.references.getFirst()["reference"]["localId"].toString(), localIdAt (1)) << "the oldest went";

    store.put (referenceRecord (localIdAt (5), "/media/teqo-refs/moved.wav"), "clip-x");
    EXPECT_EQ (store.references.size(), 128);
    EXPECT_EQ (store.references.getLast()["path"].toString(), "/media/teqo-refs/moved.wav") << "replaced and moved to the newest end";
    EXPECT_EQ (store.find (reference (localIdAt (5)))["path"].toString(), "/media/teqo-refs/moved.wav");

    // The draft is its clip's only; another clip sees the record its clone names.
    EXPECT_EQ (store.current (reference (localIdAt (9)), "clip-x")["localId"].toString(), localIdAt (5));
    EXPECT_EQ (store.current (reference (localIdAt (9)), "clip-y")["localId"].toString(), localIdAt (9));
    EXPECT_TRUE (store.current (json (R"({"name": "no identity"})"), "clip-y").isVoid());

    store.markUnavailable (reference (localIdAt (9)));
    EXPECT_TRUE ((bool) store.find (reference (localIdAt (9)))["unavailable"]);
    EXPECT_FALSE (store.find (reference (localIdAt (8))).hasProperty ("unavailable"));

    // A load never brings "unavailable" back.
    WorkspaceCloneReferences reloaded;
    reloaded.restore (store.savedForm());
    EXPECT_EQ (reloaded.references.size(), 128);
    EXPECT_FALSE (reloaded.find (reference (localIdAt (9))).hasProperty ("unavailable"));
}

TEST_F (WorkspaceCloneReferencesTest, ReadChecksPathSizeAndHash)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("refs-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());

    auto fileOf = [&] (const juce::String& name, size_t size)
    {
        juce::MemoryBlock bytes (size, true);
        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (bytes.getData())[i] = (char) (i * 7);

        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return std::pair { file, sha256Hex (bytes.getData(), bytes.getSize()) };
    };

    const struct
    {
        const char* name;
        size_t size;
        bool readable;
    } cases[] = { { "empty", 0, false }, { "largest", 2097152, true }, { "one byte more", 2097153, false } };

    juce::MemoryBlock bytes;

    for (const auto& c : cases)
    {
        const auto [file, sha] = fileOf (c.name, c.size);
        EXPECT_EQ (WorkspaceCloneReferences::read (referenceRecord ("x", file.getFullPathName(), sha), bytes), c.readable) << c.name;
    }

    const auto [file, sha] = fileOf ("small", 100);
    EXPECT_FALSE (WorkspaceCloneReferences::read (referenceRecord ("x", file.getFullPathName(), checksum), bytes)) << "another hash";
    EXPECT_FALSE (WorkspaceCloneReferences::read (referenceRecord ("x", "refs/small", sha), bytes)) << "a relative path";
    EXPECT_TRUE (WorkspaceCloneReferences::readSource (referenceRecord ("x", file.getFullPathName(), sha), bytes)) << "no source: the reference";
    EXPECT_EQ (bytes.getSize(), 100u);

    EXPECT_TRUE (WorkspaceCloneReferences::available (referenceRecord ("x", file.getFullPathName(), sha)));
    EXPECT_FALSE (WorkspaceCloneReferences::available (referenceRecord ("x", folder.getFullPathName(), sha))) << "a folder";
    EXPECT_FALSE (WorkspaceCloneReferences::available (with (referenceRecord ("x", file.getFullPathName(), sha), "unavailable", true)));
    folder.deleteRecursively();
}

struct CloneSelectionCase
{
    const char* name;
    const char* selection;
    const char* expected; // "void", "object" (any), or the normalised JSON text
};

void PrintTo (const CloneSelectionCase& c, std::ostream* os) { *os << c.name; }

class CloneSelectionSettings : public ::testing::TestWithParam<CloneSelectionCase>
{
};

TEST_P (CloneSelectionSettings, NormalisesOrRefuses)
{
    const auto& c = GetParam();
    const auto result = WorkspaceCloneReferences::selectionSettings (json (c.selection));
    if (juce::String (c.expected) == "object")
        EXPECT_TRUE (result.isObject());
    else
        EXPECT_EQ (result.isVoid() ? juce::String ("void") : test::text (result), juce::String (c.expected));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, CloneSelectionSettings,
    ::testing::Values (
        CloneSelectionCase { "twentySeconds", R"({"start": 0, "seconds": 20, "duration": 20, "name": "a"})", R"({"start": 0.0, "seconds": 20.0, "duration": 20.0, "name": "a"})" },
        CloneSelectionCase { "twoSeconds", R"({"start": 1, "seconds": 2, "duration": 3, "name": "a", "peaks": [0, 1]})", R"({"start": 1.0, "seconds": 2.0, "duration": 3.0, "name": "a", "peaks": [0.0, 1.0]})" },
        CloneSelectionCase { "withinOneSample", R"({"start": 10.00002, "seconds": 10, "duration": 20, "name": "a"})", "object" },
        CloneSelectionCase { "pastOneSample", R"({"start": 10.00003, "seconds": 10, "duration": 20, "name": "a"})", "void" },
        CloneSelectionCase { "tooLong", R"({"start": 0, "seconds": 20.0001, "duration": 30, "name": "a"})", "void" },
        CloneSelectionCase { "tooShort", R"({"start": 0, "seconds": 1.99, "duration": 30, "name": "a"})", "void" },
        CloneSelectionCase { "sourceTooLong", R"({"start": 0, "seconds": 5, "duration": 300.5, "name": "a"})", "void" },
        CloneSelectionCase { "noStart", R"({"seconds": 5, "duration": 30, "name": "a"})", "void" },
        CloneSelectionCase { "textStart", R"({"start": "0", "seconds": 5, "duration": 30, "name": "a"})", "void" },
        CloneSelectionCase { "slashInName", R"({"start": 0, "seconds": 5, "duration": 30, "name": "a/b"})", "void" },
        CloneSelectionCase { "noName", R"({"start": 0, "seconds": 5, "duration": 30})", "void" },
        CloneSelectionCase { "peakAboveOne", R"({"start": 0, "seconds": 5, "duration": 30, "name": "a", "peaks": [0.5, 1.01]})", "void" },
        CloneSelectionCase { "negativePeak", R"({"start": 0, "seconds": 5, "duration": 30, "name": "a", "peaks": [-0.1]})", "void" },
        CloneSelectionCase { "peaksNotAnArray", R"({"start": 0, "seconds": 5, "duration": 30, "name": "a", "peaks": 3})", R"({"start": 0.0, "seconds": 5.0, "duration": 30.0, "name": "a"})" }),
    [] (const auto& named) { return std::string (named.param.name); });

TEST (CloneSelectionPeaks, MoreThan200AreDroppedAndTheNameRuleCountsCharacters)
{
    auto selection = json (R"({"start": 0, "seconds": 5, "duration": 30, "name": "a"})");
    juce::Array<juce::var> peaks;

    for (int i = 0; i < 201; ++i)
        peaks.add (0.5);

    const auto dropped = WorkspaceCloneReferences::selectionSettings (with (selection, "peaks", peaks));
    ASSERT_TRUE (dropped.isObject());
    EXPECT_FALSE (dropped.hasProperty ("peaks"));

    peaks.remove (0);
    EXPECT_EQ (WorkspaceCloneReferences::selectionSettings (with (selection, "peaks", peaks))["peaks"].size(), 200);

    EXPECT_TRUE (WorkspaceCloneReferences::selectionSettings (with (selection, "name", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 256))).isObject());
    EXPECT_TRUE (WorkspaceCloneReferences::selectionSettings (with (selection, "name", juce::String::repeatedString ("a", 257))).isVoid());
}

TEST (CloneSectionWav, CutsOnlyMono16Bit44100AndInsideTheSource)
{
    const auto mono = test::encodeAudio ("wav", test::testSignal (1, 44100 * 5), 44100.0, 16);
    const auto selection = json (R"({"start": 1, "seconds": 3, "duration": 5, "name": "a"})");

    const auto section = WorkspaceCloneReferences::sectionWav (mono, selection);
    ASSERT_FALSE (section.isEmpty());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (section, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3 * 44100);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);

    // The section holds the source's samples from 1 s on.
    juce::AudioBuffer<float> cut (1, 10);
    reader->read (&cut, 0, 10, 0, true, false);
    const auto source = test::testSignal (1, 44100 * 5);
    EXPECT_FLOAT_EQ (cut.getSample (0, 3), source.getSample (0, 44100 + 3));

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::var selection;
    } refused[] = {
        { "stereo", test::encodeAudio ("wav", test::testSignal (2, 44100 * 5), 44100.0, 16), selection },
        { "48000 Hz", test::encodeAudio ("wav", test::testSignal (1, 48000 * 5), 48000.0, 16), selection },
        { "24-bit", test::encodeAudio ("wav", test::testSignal (1, 44100 * 5), 44100.0, 24), selection },
        { "past the end", mono, json (R"({"start": 3, "seconds": 2.5, "duration": 5, "name": "a"})") },
        { "shorter than 2 s", mono, json (R"({"start": 0, "seconds": 1.5, "duration": 5, "name": "a"})") },
        { "no WAV", juce::MemoryBlock ("not audio", 9), selection },
    };

    for (const auto& c : refused)
        EXPECT_TRUE (WorkspaceCloneReferences::sectionWav (c.bytes, c.selection).isEmpty()) << c.name;
}

TEST (CloneReferenceWrite, SameBytesGiveOneOwnerOnlyFile)
{
    const test::ScopedUmask umask (022);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("clone-refs-" + juce::Uuid().toString());
    const auto bytes = test::encodeAudio ("wav", test::testSignal (1, 44100 * 3), 44100.0, 16);

    const auto first = WorkspaceCloneReferences::write (test::minimalClone(), bytes, folder);
    const auto second = WorkspaceCloneReferences::write (test::minimalClone(), bytes, folder);

    ASSERT_TRUE (first.isObject());
    EXPECT_EQ (first["path"], second["path"]);
    EXPECT_EQ (first["sha256"].toString(), sha256Hex (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (first["path"].toString(), folder.getChildFile (first["sha256"].toString() + ".wav").getFullPathName());
    EXPECT_EQ (first["consentVersion"].toString(), "2026-10-08");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
    EXPECT_EQ (test::fileMode (juce::File (first["path"].toString())), 0600);

    EXPECT_TRUE (WorkspaceCloneReferences::write (juce::var(), bytes, folder).isVoid());
    EXPECT_TRUE (WorkspaceCloneReferences::write (test::minimalClone(), {}, folder).isVoid());

    // A section's source joins the record beside it.
    auto entryWithSource = first;
    const auto source = test::encodeAudio ("wav", test::testSignal (1, 44100 * 6), 44100.0, 16);
    ASSERT_TRUE (WorkspaceCloneReferences::attachSource (entryWithSource, source, json (R"({"start": 1, "seconds": 3, "duration": 6, "name": "a"})"), folder));
    EXPECT_EQ (entryWithSource["sourceSha256"].toString(), sha256Hex (source.getData(), source.getSize()));
    EXPECT_FALSE (WorkspaceCloneReferences::attachSource (entryWithSource, source, json (R"({"start": 1})"), folder));
    folder.deleteRecursively();
}
} // namespace
} // namespace teqo
