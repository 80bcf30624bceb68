#include "workspace/TrustedMediaPaths.h"
#include "workspace/WorkspaceCloneReferences.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;

constexpr auto mediaRoot = "/media/teqo-refs";
const auto checksum = juce::String::repeatedString ("a", 64);

juce::var entry (const juce::String& localId = test::sampleLocalCopyId)
{
    auto value = json (R"({"consentVersion": "2026-10-08", "sourceSha256": "", "selection": {"start": 1, "seconds": 8, "duration": 30, "name": "Take 1", "peaks": [0.5, 0.25]}, "extra": 1})");
    value = with (value, "reference", with (test::minimalClone(), "localId", localId));
    value = with (value, "path", juce::String (mediaRoot) + "/ref-" + localId + ".wav");
    value = with (value, "sha256", checksum);
    value = with (value, "sourcePath", juce::String (mediaRoot) + "/source.wav");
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
    ScopedTrustedMediaFolder trusted { juce::File (mediaRoot) };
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
    const juce::String inRoot = juce::String (mediaRoot) + "/";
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
} // namespace
} // namespace teqo
