#pragma once

#include "commands/transfer/CloneReferenceTransfer.h"
#include "commands/transfer/WorkspaceAudioImport.h"

#include <juce_core/juce_core.h>

#include <vector>

// Recording fakes of the two file transfers' hosts. Free of the test framework, so that the fuzz
// targets use them too.
namespace teqo::test
{
// A signed-in standalone editor that may import, with a limit of 300 seconds and a folder of the
// test's choosing. The imports are scripted: a vocal take is made (the clip id changes) and the
// backing lane takes the file unless told otherwise.
class FakeAudioImportHost final : public WorkspaceAudioImportHost
{
public:
    bool importsFiles() const override { return standalone; }
    bool mayImportNow() const override { return mayImport; }
    bool signedInWithProcessorAccount() const override { return signedIn; }
    juce::String workspaceClipId() const override { return clipId; }
    int recordingLimitSeconds() const override { return limitSeconds; }
    bool readsAudioFileNamed (const juce::String& name) const override { return name.endsWithIgnoreCase (".wav") || name.endsWithIgnoreCase (".flac"); }
    juce::File importFolder() const override { return folder; }

    void setNotice (const juce::String& text) override { notices.add (text); }
    void setProcessorStatus (const juce::String& text) override { processorStatus = text; }
    void raiseImportWarning() override { ++warnings; }
    void clearAudioImportWarning() override { ++warningClears; }

    juce::Result checkAudioFile (const juce::File& file) override
    {
        checked.add (file.getFileName());
        return checkResult;
    }

    void loadStandaloneAudioFile (const juce::File& file, const juce::String& name) override
    {
        loaded.add (file);
        loadedNames.add (name);
        loadedBytes.push_back (file.getSize());

        if (takeMade)
            clipId = "clip-" + juce::String (loaded.size() + 1);
    }

    bool importStandaloneBacking (const juce::File& file, const juce::String& name) override
    {
        backings.add (file);
        backingNames.add (name);
        return backingTaken;
    }

    void publish() override { ++publishes; }

    juce::String notice() const { return notices.isEmpty() ? juce::String() : notices[notices.size() - 1]; }

    bool standalone = true, mayImport = true, signedIn = true;
    juce::String clipId { "clip-1" };
    int limitSeconds = 300;
    juce::File folder;
    juce::Result checkResult = juce::Result::ok();
    bool takeMade = true, backingTaken = true;

    juce::StringArray notices, checked, backingNames, loadedNames;
    juce::String processorStatus;
    int warnings = 0, warningClears = 0, publishes = 0;
    juce::Array<juce::File> loaded, backings;
    std::vector<juce::int64> loadedBytes;
};

// A signed-in, entitled, idle clone state at upload generation 7 with the service reachable.
class FakeCloneReferenceHost final : public CloneReferenceTransferHost
{
public:
    bool signedInWithProcessorAccount() const override { return signedIn; }
    juce::String accessToken() const override { return "token"; }
    bool cloneEntitled() const override { return entitled; }
    bool cloneBusy() const override { return busy; }
    bool serviceAvailable() const override { return available; }
    std::uint64_t uploadGeneration() const override { return generation; }
    bool readsAudioFileNamed (const juce::String& name) const override { return name.endsWithIgnoreCase (".wav"); }
    juce::String workspaceClipId() const override { return "clip-1"; }

    juce::MemoryBlock referenceSource (const juce::String& sourceId) override
    {
        return sourceId == "source-1" ? juce::MemoryBlock ("source", 6) : juce::MemoryBlock();
    }

    void setCloneMessage (const juce::String& text) override { message = text; }

    void startCloneReferenceWorker (CloneReferenceUpload upload) override
    {
        busy = true;
        message = {};
        ++generation;
        uploads.push_back (std::move (upload));
    }

    void publish() override { ++publishes; }

    bool signedIn = true, entitled = true, busy = false, available = true;
    std::uint64_t generation = 7;
    juce::String message { "earlier" };
    int publishes = 0;
    std::vector<CloneReferenceUpload> uploads;
};
} // namespace teqo::test
