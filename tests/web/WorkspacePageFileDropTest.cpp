#include "tests/support/TestSupport.h"
#include "tests/web/SideFeatureHarness.h"
#include "workspace/RecipeValues.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::parsedJson;

constexpr auto fileDropRequestId = "0f8fad5b-d9cb-469f-a165-70867728950e";

juce::File fileOfSize (const juce::String& name, juce::int64 size)
{
    const auto file = test::temporaryHome().getChildFile (name);
    juce::MemoryBlock bytes (static_cast<size_t> (size));

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> ((i * 7 + 3) & 0xff);

    // Writing no bytes would delete the file.
    EXPECT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

struct FileDropTest : testing::Test
{
    // Drops one file and returns the page's "teqoWorkspaceFileDrop" message.
    juce::var drop (const juce::StringArray& paths, const juce::String& error = {})
    {
        harness.host->handleDroppedFiles (paths, error);
        const auto drops = harness.emitted ("teqoWorkspaceFileDrop");
        return drops.empty() ? juce::var() : drops.back();
    }

    std::vector<juce::var> read (const juce::String& token, const juce::String& id = fileDropRequestId)
    {
        harness.view.emissions.clear();
        harness.host->readNativeFileDrop (harness.addressed (R"({"requestId": ")" + id + R"(", "token": ")" + token + "\"}"));
        return harness.emitted ("teqoWorkspaceFileDropReadResult");
    }

    test::SideFeatureHarness harness;
};

TEST_F (FileDropTest, StagesOneReadableFileAndRefusesEverythingElseReleasingTheLastOne)
{
    const auto folder = test::temporaryHome().getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* name;
        juce::StringArray paths;
        juce::String dropViewError;
        juce::String error;
    };

    const auto empty = fileOfSize ("empty.wav", 0).getFullPathName();
    const auto atCap = fileOfSize ("cap.wav", WorkspacePageHost::maximumDropBytes).getFullPathName();
    const auto overCap = fileOfSize ("over.wav", WorkspacePageHost::maximumDropBytes + 1).getFullPathName();
    const auto small = fileOfSize ("small.wav", 10).getFullPathName();

    const std::vector<Case> cases {
        { "at the cap", { atCap }, {}, {} },
        { "one byte over the cap", { overCap }, {}, "This file is larger than 20 MB. Choose a smaller recording to select a section." },
        { "two files", { small, small }, {}, "Choose one reference clip at a time." },
        { "an empty file", { empty }, {}, "This file is empty. Choose a different audio file." },
        { "a folder", { folder.getFullPathName() }, {}, "Could not read the clip. Choose an audio file or try dropping it again." },
        { "a missing file", { folder.getChildFile ("gone.wav").getFullPathName() }, {}, "Could not read the clip. Choose an audio file or try dropping it again." },
        { "a relative path", { "small.wav" }, {}, "Could not read the clip. Choose an audio file or try dropping it again." },
        { "no file", {}, {}, "Could not read the clip. Choose an audio file or try dropping it again." },
        { "the drop view's error", { small }, "The DAW did not provide an audio file. Export a short audio file and choose it again.",
          "The DAW did not provide an audio file. Export a short audio file and choose it again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_FALSE (drop ({ small }).hasProperty ("error"));
        ASSERT_EQ (harness.host->stagedReference.bytes.getSize(), 10u);

        const auto message = drop (c.paths, c.dropViewError);
        EXPECT_EQ (message["documentId"].toString(), "doc-1");
        EXPECT_EQ (message["presentationId"].toString(), harness.host->getPresentationId());
        EXPECT_EQ (message["error"].toString(), c.error);

        if (c.error.isEmpty())
        {
            EXPECT_EQ (message["token"].toString(), harness.host->stagedReference.token);
            EXPECT_TRUE (recipe::isUuidText (message["token"].toString()));
            EXPECT_EQ (message["name"].toString(), "cap.wav");
            EXPECT_EQ ((juce::int64) message["size"], WorkspacePageHost::maximumDropBytes);
            EXPECT_EQ ((juce::int64) harness.host->stagedReference.bytes.getSize(), WorkspacePageHost::maximumDropBytes);
            EXPECT_EQ (harness.host->stagedReference.uploadGeneration, 3);
        }
        else
        {
            EXPECT_FALSE (message.hasProperty ("token"));
            EXPECT_EQ (harness.host->stagedReference.bytes.getSize(), 0u);
            EXPECT_TRUE (harness.host->stagedReference.token.isEmpty());
        }
    }
}

TEST_F (FileDropTest, ReadsTheStagedFileBackInChunksAndAgain)
{
    const auto file = fileOfSize ("take.wav", WorkspacePageHost::readChunkBytes + 1);
    const auto token = drop ({ file.getFullPathName() })["token"].toString();

    for (int pass = 0; pass < 2; ++pass)
    {
        const auto replies = read (token);
        ASSERT_EQ (replies.size(), 3u);
        EXPECT_EQ ((juce::int64) replies[0]["offset"], 0);
        EXPECT_EQ (replies[0]["data"].toString().length(), 262144);
        EXPECT_EQ ((juce::int64) replies[1]["offset"], WorkspacePageHost::readChunkBytes);
        EXPECT_EQ (replies[1]["data"].toString().length(), 4);
        EXPECT_TRUE ((bool) replies[2]["done"]);

        juce::MemoryOutputStream decoded;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (replies[(size_t) i]["requestId"].toString(), fileDropRequestId);
            ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, replies[(size_t) i]["data"].toString()));
        }
        EXPECT_EQ (replies[2]["requestId"].toString(), fileDropRequestId);

        juce::MemoryBlock original;
        file.loadFileAsData (original);
        EXPECT_TRUE (decoded.getMemoryBlock() == original);
    }
}

TEST_F (FileDropTest, AnswersAReadOfAnotherSessionWithOneErrorAndABadRequestIdWithNothing)
{
    const auto token = drop ({ fileOfSize ("take.wav", 5).getFullPathName() })["token"].toString();

    for (const auto* badId : { "", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-70867728950e1",
                               "00000000-0000-0000-0000-000000000000" })
        EXPECT_TRUE (read (token, badId).empty()) << badId;

    const auto sessionChanged = [this] (const juce::var& message)
    {
        harness.view.emissions.clear();
        harness.host->readNativeFileDrop (message);
        const auto replies = harness.emitted ("teqoWorkspaceFileDropReadResult");
        return replies.size() == 1 && replies[0]["error"].toString() == "This session changed. Choose your reference again."
            && replies[0]["requestId"].toString() == fileDropRequestId;
    };

    const auto request = [&] (const juce::String& overrides)
    {
        auto message = harness.addressed (R"({"requestId": ")" + juce::String (fileDropRequestId) + R"(", "token": ")" + token + "\"}");
        const auto changes = parsedJson (overrides);
        for (const auto& [name, value] : changes.getDynamicObject()->getProperties())
            message.getDynamicObject()->setProperty (name, value);
        return message;
    };

    EXPECT_TRUE (sessionChanged (request (R"({"token": "0f8fad5b-d9cb-469f-a165-70867728950f"})")));
    EXPECT_TRUE (sessionChanged (request (R"({"documentId": "doc-2"})")));
    EXPECT_TRUE (sessionChanged (request (R"({"presentationId": 7})")));

    harness.state = parsedJson (R"({"clone": {"uploadGeneration": 4}})");
    EXPECT_TRUE (sessionChanged (request ("{}")));
    harness.state = parsedJson (R"({"clone": {"uploadGeneration": 3}})");
    EXPECT_EQ (read (token).size(), 2u);

    // Nothing staged: even the empty token that matches it is refused.
    drop ({});
    EXPECT_TRUE (sessionChanged (request (R"({"token": ""})")));
}

TEST_F (FileDropTest, FollowsThePagePolicyForTheCurrentPresentationOnly)
{
    struct Case
    {
        const char* policy;
        bool enabled;
        FileDropArea area;
    };

    const std::vector<Case> cases {
        { R"({"enabled": true, "bounds": {"x": 10.5, "y": 20, "width": 300, "height": 120}})", true, { 10.5f, 20.0f, 300.0f, 120.0f } },
        { R"({"enabled": false, "bounds": {"x": 10, "y": 20, "width": 300, "height": 120}})", false, { 10.0f, 20.0f, 300.0f, 120.0f } },
        { R"({"enabled": 1, "bounds": {"x": 10, "y": 20, "width": 300, "height": 120}})", false, { 10.0f, 20.0f, 300.0f, 120.0f } },
        { R"({"enabled": true, "bounds": {"x": 10, "y": 20, "width": 0, "height": 120}})", true, {} },
        { R"({"enabled": true, "bounds": {"x": 10, "y": 20, "width": 300, "height": -1}})", true, {} },
        { R"({"enabled": true, "bounds": {"x": 1e39, "y": 20, "width": 300, "height": 120}})", true, {} },
        { R"({"enabled": true, "bounds": {"x": "ten", "y": 20, "width": 300, "height": 120}})", true, {} },
        { R"({"enabled": true, "bounds": {"width": 300, "height": 120}})", true, { 0.0f, 0.0f, 300.0f, 120.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.policy);
        harness.host->handleFileDropPolicy (harness.addressed (c.policy));

        EXPECT_EQ (harness.host->isFileDropEnabled(), c.enabled);
        EXPECT_EQ (harness.host->canAcceptFileDrop(), c.enabled);
        const auto& placed = harness.view.dropAreas.back();
        EXPECT_EQ (juce::Rectangle<float> (placed.x, placed.y, placed.width, placed.height),
                   juce::Rectangle<float> (c.area.x, c.area.y, c.area.width, c.area.height));
    }

    // Another presentation's policy is ignored, and a reset disables the area.
    harness.host->handleFileDropPolicy (harness.addressed (cases[0].policy));
    auto other = harness.addressed (R"({"enabled": false})");
    other.getDynamicObject()->setProperty ("presentationId", "old");
    harness.host->handleFileDropPolicy (other);
    EXPECT_TRUE (harness.host->isFileDropEnabled());

    harness.view.visible = false;
    EXPECT_FALSE (harness.host->canAcceptFileDrop()) << "refuses drags while not on screen";
    harness.view.visible = true;

    harness.host->resetPresentation();
    EXPECT_FALSE (harness.host->isFileDropEnabled());
    EXPECT_TRUE (harness.view.dropAreas.back().isEmpty());
    harness.host->handleFileDropPolicy (harness.addressed (cases[0].policy));
    EXPECT_FALSE (harness.host->isFileDropEnabled()) << "a policy before the new presentation is ignored";
}

TEST_F (FileDropTest, ParkingAndResettingReleaseTheStagedFileAndHidingSilencesTheEvents)
{
    const auto path = fileOfSize ("take.wav", 5).getFullPathName();
    harness.host->handleFileDragHover (true);
    EXPECT_EQ (harness.emitted ("teqoWorkspaceFileDrag").size(), 1u);
    EXPECT_TRUE ((bool) harness.emitted ("teqoWorkspaceFileDrag")[0]["active"]);

    harness.view.visible = false;
    harness.host->handleFileDragHover (false);
    drop ({ path });
    harness.view.visible = true;
    EXPECT_EQ (harness.emitted ("teqoWorkspaceFileDrag").size(), 1u) << "nothing is queued while hidden";
    EXPECT_TRUE (harness.emitted ("teqoWorkspaceFileDrop").empty());
    EXPECT_FALSE (harness.host->stagedReference.token.isEmpty()) << "the drop itself still staged the file";

    harness.host->resetPresentation();
    EXPECT_TRUE (harness.host->stagedReference.token.isEmpty());

    drop ({ path });
    harness.host->parkEditor();
    EXPECT_TRUE (harness.host->stagedReference.token.isEmpty());
    EXPECT_EQ (harness.view.dropDetaches, 1);
    harness.host->publish (true);
    EXPECT_EQ (harness.view.dropDetaches, 1) << "a parked host places no drop view";
}
} // namespace
} // namespace teqo
