#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"
#include "tests/web/FakeAudioInput.h"
#include "tests/web/WorkspacePageHostTestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::parsedJson;
using test::runMessageLoopUntil;

constexpr auto recordedEvent = "teqoWorkspaceReferenceRecorded";
constexpr auto preparedEvent = "teqoWorkspaceReferencePrepared";
constexpr auto requestA = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";
constexpr auto requestB = "0d5c8a57-1b6e-4f0e-9a4d-2c1b3a4d5e6f";

// A presented host in the standalone program with a recording fake of the editor's hooks.
struct ReferenceHarness
{
    ReferenceHarness()
    {
        host = std::make_unique<WorkspacePageHost> (
            view, [this] { return state; }, [] (const juce::var&) {}, nullptr, nullptr,
            WorkspacePageSource { "https://teqo.test/plugin-workspace/workspace.html", nullptr }, clock.function());
        host->retryLoading();
        host->handleReady (parsedJson (R"({"version": 1, "documentId": "doc-1", "mediaConfig": {"portraitRoots": ["https://media.teqo.test/p/"]}})"));
        host->handlePresented (parsedJson (R"({"version": 1, "documentId": "doc-1", "presentationId": ")" + host->getPresentationId() + "\"}"));

        host->onReferenceRecording = [this] (bool busy) { busyCalls.add (busy); };
        host->onReferenceInput = [this] (std::function<bool()> isCurrent, std::function<void (juce::Result, juce::AudioDeviceManager*)> onInput)
        {
            ++inputRequests;
            stillCurrent = std::move (isCurrent);
            if (answerInputAtOnce)
                onInput (inputResult, input != nullptr ? &input->manager : nullptr);
        };
        host->onSavedReferenceUnavailable = [this] { ++savedUnavailable; };
    }

    juce::var recordMessage (const juce::String& action, const juce::String& id = requestA, const juce::String& extra = {}) const
    {
        return parsedJson (R"({"requestId": ")" + id + R"(", "action": ")" + action + R"(", "documentId": "doc-1", "presentationId": ")"
                     + host->getPresentationId() + R"(", "uploadGeneration": 3)" + extra + "}");
    }

    juce::var prepareMessage (const juce::String& action, const juce::String& extra = {}, const juce::String& id = requestA) const
    {
        return parsedJson (R"({"requestId": ")" + id + R"(", "action": ")" + action + R"(", "documentId": "doc-1", "presentationId": ")"
                     + host->getPresentationId() + R"(", "uploadGeneration": )" + state["clone"]["uploadGeneration"].toString() + extra + "}");
    }

    // Sends a file as the page does: "begin", base64 chunks of at most 196608 bytes, "end".
    void upload (const juce::MemoryBlock& file, const juce::String& name = "take.wav")
    {
        host->receiveReferencePreparation (prepareMessage ("begin", R"(, "name": ")" + name + R"(", "size": )" + juce::String (file.getSize())));
        for (size_t offset = 0; offset < file.getSize(); offset += 196608)
        {
            const auto length = std::min<size_t> (196608, file.getSize() - offset);
            host->receiveReferencePreparation (prepareMessage ("chunk", R"(, "offset": )" + juce::String ((juce::int64) offset) + R"(, "data": ")"
                                                                            + juce::Base64::toBase64 (static_cast<const char*> (file.getData()) + offset, length) + "\""));
        }
        host->receiveReferencePreparation (prepareMessage ("end"));
    }

    std::vector<juce::var> recorded() const { return view.emitted (recordedEvent); }
    std::vector<juce::var> prepared() const { return view.emitted (preparedEvent); }

    bool waitForPrepared (size_t count) { return runMessageLoopUntil ([&] { return prepared().size() >= count; }, 20000); }

    // The prepared file put back together from the data events; empty unless they end in "done".
    juce::MemoryBlock preparedFile() const
    {
        juce::MemoryBlock file;
        for (const auto& reply : prepared())
        {
            if (reply["done"])
                return file;
            juce::MemoryOutputStream out (file, true);
            juce::Base64::convertFromBase64 (out, reply["data"].toString());
        }
        return {};
    }

    test::RecordingWorkspaceView view;
    test::ManualClock clock;
    juce::var state = parsedJson (R"({"playbackMode": "standalone", "clip": {"id": "clip-1"}, "account": {"username": "ana", "signedIn": true},)"
                            R"( "clone": {"uploadGeneration": 3, "referenceMaxSeconds": 20}})");
    std::unique_ptr<test::FakeInputManager> input;
    juce::Result inputResult = juce::Result::ok();
    bool answerInputAtOnce = true;
    std::function<bool()> stillCurrent;
    juce::Array<bool> busyCalls;
    int inputRequests = 0;
    int savedUnavailable = 0;
    std::unique_ptr<WorkspacePageHost> host;
};

juce::MemoryBlock wavOf (double rate, int frames)
{
    return test::encodeAudio ("wav", test::testSignal (1, frames), rate, 16);
}

//==============================================================================
TEST (ReferenceRecording, RefusesAStartItCannotRecordWithoutTouchingTheSession)
{
    struct Case
    {
        const char* name;
        const char* stateChange; // JSON merged into the state
        const char* extra;       // keys appended to the request
        const char* error;
    };

    const Case cases[] {
        { "plug-in", R"({"playbackMode": "plugin"})", "", "Open this reference in the standalone app to record." },
        { "stale document", "{}", R"(, "documentId": "doc-0")", "This session changed. Record your reference again." },
        { "stale presentation", "{}", R"(, "presentationId": "p-0")", "This session changed. Record your reference again." },
        { "stale upload generation", "{}", R"(, "uploadGeneration": 2)", "This session changed. Record your reference again." },
        { "recording", R"({"recording": true})", "", "Stop capture and finish the current task before recording a reference." },
        { "armed", R"({"armed": true})", "", "Stop capture and finish the current task before recording a reference." },
        { "microphone pending", R"({"microphonePending": true})", "", "Stop capture and finish the current task before recording a reference." },
        { "processing", R"({"processing": true})", "", "Stop capture and finish the current task before recording a reference." },
        { "busy", R"({"busy": true})", "", "Stop capture and finish the current task before recording a reference." },
        { "sign-in check", R"({"authChecking": true})", "", "Stop capture and finish the current task before recording a reference." },
        { "clone busy", R"({"clone": {"uploadGeneration": 3, "busy": true}})", "", "Stop capture and finish the current task before recording a reference." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReferenceHarness harness;
        const auto stateChange = parsedJson (c.stateChange);
        for (const auto& property : stateChange.getDynamicObject()->getProperties())
            harness.state.getDynamicObject()->setProperty (property.name, property.value);

        // Later keys of a JSON object replace earlier ones.
        harness.host->receiveReferenceRecording (harness.recordMessage ("start", requestA, c.extra));

        ASSERT_EQ (harness.recorded().size(), 1u) << juce::JSON::toString (harness.recorded().back(), true);
        EXPECT_EQ (harness.recorded()[0]["requestId"].toString(), requestA);
        EXPECT_EQ (harness.recorded()[0]["error"].toString(), c.error);
        EXPECT_EQ (harness.inputRequests, 0);
        EXPECT_TRUE (harness.busyCalls.isEmpty());
        EXPECT_TRUE (harness.host->getReferenceRecording().isIdle());
    }
}

TEST (ReferenceRecording, DropsRequestsWithoutAReplyWhenTheyAreMalformedOrCannotBeServed)
{
    ReferenceHarness harness;
    harness.answerInputAtOnce = false;

    harness.host->receiveReferenceRecording (harness.recordMessage ("start", "6f1c2d3e-4a5b-4c6d-8e7f-0123456789a"));
    harness.host->receiveReferenceRecording (harness.recordMessage ("start", "00000000-0000-0000-0000-000000000000"));
    harness.host->receiveReferenceRecording (harness.recordMessage ("record"));

    harness.view.visible = false;
    harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
    harness.view.visible = true;
    EXPECT_TRUE (harness.recorded().empty());

    harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
    ASSERT_EQ (harness.recorded().size(), 1u);
    EXPECT_EQ (harness.recorded()[0]["phase"].toString(), "preparing");

    // A second start, and a stop or abort for another request, while the first one runs.
    harness.host->receiveReferenceRecording (harness.recordMessage ("start", requestB));
    harness.host->receiveReferenceRecording (harness.recordMessage ("abort", requestB));
    harness.host->receiveReferenceRecording (harness.recordMessage ("stop", requestB));
    EXPECT_EQ (harness.recorded().size(), 1u);
    EXPECT_EQ (harness.inputRequests, 1);
    EXPECT_FALSE (harness.host->getReferenceRecording().isIdle());
}

TEST (ReferenceRecording, TakesTwentySecondsOnlyFromATwentySecondClone)
{
    for (const auto& [longest, expected] : std::initializer_list<std::pair<const char*, int>> {
             { "20", 20 }, { "15", 10 }, { "30", 10 }, { "null", 10 }, { "\"20\"", 10 } })
    {
        SCOPED_TRACE (longest);
        ReferenceHarness harness;
        harness.state = parsedJson (R"({"playbackMode": "standalone", "clip": {"id": "c"}, "clone": {"uploadGeneration": 3, "referenceMaxSeconds": )"
                              + juce::String (longest) + "}}");
        harness.inputResult = juce::Result::fail ("Finish the current task before recording a reference.");
        harness.host->receiveReferenceRecording (harness.recordMessage ("start"));

        const auto replies = harness.recorded();
        ASSERT_EQ (replies.size(), 2u);
        EXPECT_EQ ((int) replies[0]["maximumSeconds"], expected);
        EXPECT_EQ (replies[1]["error"].toString(), "Finish the current task before recording a reference.");
        EXPECT_EQ (harness.busyCalls, juce::Array<bool> ({ true, false }));
    }
}

TEST (ReferenceRecording, WithoutAnAudioDeviceAsksForAMicrophone)
{
    ReferenceHarness harness;
    harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
    ASSERT_EQ (harness.recorded().size(), 2u);
    EXPECT_EQ (harness.recorded()[1]["error"].toString(), "Choose an available microphone, then record again.");
    EXPECT_TRUE (harness.host->getReferenceRecording().isIdle());
}

TEST (ReferenceRecording, StagesAFinishedTakeWhosePreparationComesBackAt44100)
{
    ReferenceHarness harness;
    harness.input = std::make_unique<test::FakeInputManager> (48000.0);
    harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
    ASSERT_TRUE (harness.host->getReferenceRecording().isRecording());

    harness.input->device().framesToDeliver = 48000 * 8;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return harness.input->device().delivered == 48000 * 8; }));
    harness.host->receiveReferenceRecording (harness.recordMessage ("stop"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return harness.recorded().back().hasProperty ("token"); }, 20000));

    const auto success = harness.recorded().back();
    const auto& staged = harness.host->stagedReference;
    EXPECT_EQ (success["requestId"].toString(), requestA);
    EXPECT_EQ (success["name"].toString(), "Voice reference.wav");
    EXPECT_EQ (success["token"].toString(), staged.token);
    EXPECT_EQ (success["token"].toString().length(), 36);
    EXPECT_EQ ((juce::int64) success["size"], (juce::int64) staged.bytes.getSize());
    EXPECT_EQ (staged.uploadGeneration, 3);
    EXPECT_EQ (harness.busyCalls, juce::Array<bool> ({ true, false }));
    EXPECT_TRUE (harness.host->getReferenceRecording().isIdle());

    // The page names the take by its token and sends only "end".
    harness.host->receiveReferencePreparation (harness.prepareMessage (
        "begin", R"(, "name": "Voice reference.wav", "size": )" + success["size"].toString() + R"(, "token": ")" + staged.token + "\""));
    harness.host->receiveReferencePreparation (harness.prepareMessage ("end"));
    ASSERT_TRUE (harness.waitForPrepared (2));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (harness.preparedFile(), true), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 44100 * 8);
    EXPECT_EQ (harness.host->stagedReference.token, staged.token) << "the staged take stays staged";

    // A new clone upload generation makes the staged take useless.
    harness.state.getProperty ("clone", {}).getDynamicObject()->setProperty ("uploadGeneration", 4);
    harness.host->publish (false);
    EXPECT_TRUE (harness.host->stagedReference.token.isEmpty());
    EXPECT_TRUE (harness.host->stagedReference.bytes.isEmpty());
}

TEST (ReferenceRecording, AChangedWorkspaceEndsTheRecordingAtTheNextPublication)
{
    ReferenceHarness harness;
    harness.input = std::make_unique<test::FakeInputManager> (44100.0);
    harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
    ASSERT_TRUE (harness.host->getReferenceRecording().isRecording());

    harness.state.getProperty ("clip", {}).getDynamicObject()->setProperty ("id", "clip-2");
    harness.host->publish (false);

    EXPECT_EQ (harness.recorded().back()["error"].toString(), "This session changed. Record your reference again.");
    EXPECT_EQ (harness.busyCalls, juce::Array<bool> ({ true, false }));
    EXPECT_TRUE (harness.host->getReferenceRecording().isIdle());
}

TEST (ReferenceRecording, AWorkspaceChangeWhileWaitingForTheMicrophoneIsCaughtWhenItAnswers)
{
    ReferenceHarness harness;
    harness.answerInputAtOnce = false;
    harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
    EXPECT_TRUE (harness.stillCurrent());

    harness.state.getProperty ("account", {}).getDynamicObject()->setProperty ("signedIn", false);
    EXPECT_FALSE (harness.stillCurrent());
}

TEST (ReferenceRecording, AbortIsSilentAndParkingTellsThePage)
{
    for (const auto* ending : { "abort", "park" })
    {
        SCOPED_TRACE (ending);
        ReferenceHarness harness;
        harness.input = std::make_unique<test::FakeInputManager> (44100.0);
        harness.host->receiveReferenceRecording (harness.recordMessage ("start"));
        harness.input->device().framesToDeliver = 44100 * 8;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return harness.input->device().delivered == 44100 * 8; }));
        const auto repliesBefore = harness.recorded().size();

        if (juce::String (ending) == "abort")
            harness.host->receiveReferenceRecording (harness.recordMessage ("abort"));
        else
            harness.host->parkEditor();

        // The session ends, its finishing (if any) ends, and what it posted arrives.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return harness.host->getReferenceRecording().isIdle()
                                                       && ! harness.host->getReferenceRecording().isFinishing(); }));
        ASSERT_TRUE (test::deliverPostedMessages());
        const auto replies = harness.recorded();

        if (juce::String (ending) == "abort")
        {
            EXPECT_EQ (replies.size(), repliesBefore);
        }
        else
        {
            ASSERT_EQ (replies.size(), repliesBefore + 1);
            EXPECT_EQ (juce::JSON::toString (replies.back(), true), juce::JSON::toString (parsedJson (juce::String (R"({"requestId":")") + requestA + R"(","cancelled":true})"), true));
        }

        EXPECT_EQ (harness.busyCalls, juce::Array<bool> ({ true, false }));
        EXPECT_TRUE (harness.host->stagedReference.token.isEmpty());
    }
}

//==============================================================================
TEST (ReferencePreparation, PreparesAnUploadedFileAndKeepsIt)
{
    ReferenceHarness harness;
    harness.host->onReferenceAuditionStop = [] {};
    harness.upload (wavOf (44100.0, 308700));
    ASSERT_TRUE (harness.waitForPrepared (1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return harness.prepared().back()["done"]; }));

    const auto file = harness.preparedFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 308700);
    EXPECT_EQ (harness.host->preparedReference.bytes, file);
    EXPECT_EQ (harness.host->preparedReference.clipId, "clip-1");

    // Another clip drops it at the next publication.
    harness.state.getProperty ("clip", {}).getDynamicObject()->setProperty ("id", "clip-2");
    harness.host->publish (false);
    EXPECT_TRUE (harness.host->preparedReference.requestId.isEmpty());
}

TEST (ReferencePreparation, RefusesABrokenUploadWithItsSentence)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> steps; // actions with their extra keys, sent in order
        const char* error;
    };

    const auto begin = [] (const juce::String& name, juce::int64 size)
    { return R"(begin, "name": ")" + name + R"(", "size": )" + juce::String (size); };

    const std::vector<Case> cases {
        { "empty file", { begin ("a.wav", 0) }, "Choose one reference recording up to 20 MB." },
        { "over 20 MB", { begin ("a.wav", 20971521) }, "Choose one reference recording up to 20 MB." },
        { "slash in the name", { begin ("a/b.wav", 4) }, "Choose one reference recording up to 20 MB." },
        { "gap", { begin ("a.wav", 6), R"(chunk, "offset": 3, "data": "AAEC")" }, "Could not read the entire reference. Choose it again." },
        { "not base64", { begin ("a.wav", 6), R"(chunk, "offset": 0, "data": "AA*C")" }, "Could not read the entire reference. Choose it again." },
        { "past the size", { begin ("a.wav", 2), R"(chunk, "offset": 0, "data": "AAEC")" }, "Could not read the entire reference. Choose it again." },
        { "early end", { begin ("a.wav", 6), R"(chunk, "offset": 0, "data": "AAEC")", "end" }, "Could not read the entire reference. Choose it again." },
        { "stale token", { begin ("a.wav", 6) + R"(, "token": "0d5c8a57-1b6e-4f0e-9a4d-2c1b3a4d5e6f")" }, "This session changed. Choose your reference again." },
        { "other presentation", { R"(begin, "name": "a.wav", "size": 4, "presentationId": "p-0")" }, "This session changed. Choose your reference again." },
        { "unreadable", { begin ("a.wav", 3), R"(chunk, "offset": 0, "data": "AAEC")", "end" }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReferenceHarness harness;
        for (const auto& step : c.steps)
        {
            const auto action = step.upToFirstOccurrenceOf (",", false, false);
            const auto extra = step.fromFirstOccurrenceOf (action, false, false);
            harness.host->receiveReferencePreparation (harness.prepareMessage (action, extra));
        }

        ASSERT_TRUE (harness.waitForPrepared (1));
        const auto replies = harness.prepared();
        ASSERT_EQ (replies.size(), 1u);
        EXPECT_EQ (replies[0]["requestId"].toString(), requestA);
        if (c.error != nullptr)
            EXPECT_EQ (replies[0]["error"].toString(), c.error);
        else
            EXPECT_TRUE (replies[0]["error"].toString().isNotEmpty());
    }
}

TEST (ReferencePreparation, AnUploadTimesOutAfterSixtySeconds)
{
    ReferenceHarness harness;
    harness.host->receiveReferencePreparation (harness.prepareMessage ("begin", R"(, "name": "a.wav", "size": 6)"));
    harness.clock.now += 60000.0;
    harness.host->receiveReferencePreparation (harness.prepareMessage ("chunk", R"(, "offset": 0, "data": "AAEC")"));
    EXPECT_TRUE (harness.prepared().empty());

    harness.clock.now += 1.0;
    harness.host->receiveReferencePreparation (harness.prepareMessage ("chunk", R"(, "offset": 3, "data": "AAEC")"));
    ASSERT_EQ (harness.prepared().size(), 1u);
    EXPECT_EQ (harness.prepared()[0]["error"].toString(), "Reading the reference timed out. Choose the file again.");

    // Nothing is pending any more: later pieces of it are dropped without a word.
    harness.host->receiveReferencePreparation (harness.prepareMessage ("end"));
    EXPECT_EQ (harness.prepared().size(), 1u);
}

TEST (ReferencePreparation, RecallsASavedReferenceByteForByteInChunks)
{
    ReferenceHarness harness;
    // 199978 frames of 16-bit mono after a 44-byte header: 400000 bytes, 4.5 s.
    const auto saved = test::rawPcmWav (1, 44100.0, 16, 199978, 199978);
    ASSERT_EQ (saved.getSize(), 400000u);

    juce::var askedFor;
    harness.host->onSavedReference = [] (const juce::String& id) { return id == "ref-1" ? parsedJson (R"({"path": "/saved/ref-1.wav"})") : juce::var(); };
    harness.host->readSavedReference = [&saved] (const juce::var& record, juce::MemoryBlock& bytes)
    {
        bytes = record["path"] == juce::var ("/saved/ref-1.wav") ? saved : juce::MemoryBlock();
        return ! bytes.isEmpty();
    };

    harness.host->receiveReferencePreparation (harness.prepareMessage ("recall", R"(, "referenceId": "ref-1")"));
    ASSERT_TRUE (harness.waitForPrepared (4));

    const auto replies = harness.prepared();
    ASSERT_EQ (replies.size(), 4u);
    const juce::int64 offsets[] { 0, 196608, 393216 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ ((juce::int64) replies[(size_t) i]["offset"], offsets[i]);
        EXPECT_EQ ((juce::int64) replies[(size_t) i]["size"], 400000);
        EXPECT_EQ (replies[(size_t) i]["requestId"].toString(), requestA);
    }
    EXPECT_EQ (replies[0]["data"].toString().length(), 262144);
    EXPECT_EQ (replies[2]["data"].toString().length(), 4 * ((6784 + 2) / 3));
    EXPECT_TRUE ((bool) replies[3]["done"]);
    EXPECT_EQ (harness.preparedFile(), saved);

    // An unknown reference, and one whose file is gone, which the editor then marks unavailable.
    harness.host->receiveReferencePreparation (harness.prepareMessage ("recall", R"(, "referenceId": "ref-2")", requestB));
    EXPECT_EQ (harness.prepared().back()["error"].toString(), "The saved reference is unavailable. Locate it to continue.");

    harness.host->readSavedReference = [] (const juce::var&, juce::MemoryBlock&) { return false; };
    harness.host->receiveReferencePreparation (harness.prepareMessage ("recall", R"(, "referenceId": "ref-1")", requestB));
    ASSERT_TRUE (harness.waitForPrepared (6));
    EXPECT_EQ (harness.prepared().back()["error"].toString(), "The saved reference is missing or changed. Locate it to continue.");
    EXPECT_EQ (harness.savedUnavailable, 1);
}

TEST (ReferencePreparation, DropsTheAnswerOfAJobThatNoLongerApplies)
{
    for (const auto* change : { "page reload", "abort", "new clone upload" })
    {
        SCOPED_TRACE (change);
        ReferenceHarness harness;
        harness.upload (wavOf (44100.0, 308700));

        if (juce::String (change) == "page reload")
            harness.host->resetPresentation();
        else if (juce::String (change) == "abort")
            harness.host->receiveReferencePreparation (harness.prepareMessage ("abort"));
        else
            harness.state.getProperty ("clone", {}).getDynamicObject()->setProperty ("uploadGeneration", 4);

        // The job ends and whatever it posted arrives.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! harness.host->isPreparingReference(); }));
        ASSERT_TRUE (test::deliverPostedMessages());
        EXPECT_TRUE (harness.prepared().empty());
        EXPECT_TRUE (harness.host->preparedReference.requestId.isEmpty());
    }
}
} // namespace
} // namespace teqo
