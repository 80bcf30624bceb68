#include "web/LibraryPreviewBridge.h"

#include "account/PublicMediaUrl.h"
#include "service/ServiceTransport.h"
#include "utilities/AtomicFile.h"
#include "web/WorkspacePageHost.h"
#include "workspace/WorkspaceJson.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <optional>

namespace teqo
{
namespace
{
constexpr auto unavailable = "This demo is unavailable. Try another voice.";
constexpr auto couldNotOpen = "Could not open this demo.";
constexpr auto readIncomplete = "Could not read this demo completely.";
constexpr auto readFailed = "Could not read this demo.";
constexpr auto auditionRefused = "The DAW preview is unavailable. Stop capture and try again.";
constexpr auto demoPrefix = "library-demo:";

using Bridge = LibraryPreviewBridge<WorkspacePageHost>;

struct DecodedDemo
{
    juce::AudioBuffer<float> audio;
    double rate = 44100.0;
    juce::String error;
};

DecodedDemo failure (const juce::String& error)
{
    DecodedDemo demo;
    demo.error = error;
    return demo;
}

// The file extension of the URL's last path segment, dot included; empty when it has none.
juce::String extensionOf (const juce::String& url)
{
    const auto name = url.fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String();
}

DecodedDemo decodeDemo (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return failure (unavailable);

    const auto rate = reader->sampleRate;
    const auto channels = static_cast<juce::int64> (reader->numChannels);
    const auto length = reader->lengthInSamples;
    const auto bits = static_cast<int> (reader->bitsPerSample);

    // Samples narrower than a byte are no real format, and the framework cannot read them.
    if (! std::isfinite (rate) || rate < 8000.0 || rate > 192000.0 || channels < 1 || channels > 2 || length < 1
        || (double) length / rate > Bridge::longestSeconds || length * channels > Bridge::maximumSamples
        || bits < 8 || bits > 64)
        return failure (unavailable);

    DecodedDemo demo;
    demo.rate = rate;
    demo.audio.setSize (static_cast<int> (channels), static_cast<int> (length));

    if (! reader->read (&demo.audio, 0, static_cast<int> (length), 0, true, true))
        return failure (readIncomplete);

    for (int channel = 0; channel < demo.audio.getNumChannels(); ++channel)
    {
        const auto* samples = demo.audio.getReadPointer (channel);

        for (int i = 0; i < demo.audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return failure (readFailed);
    }

    return demo;
}

// Downloads and decodes a demo; nothing when asked to stop.
std::optional<DecodedDemo> downloadDemo (const juce::String& url, const std::function<bool()>& shouldStop)
{
    auto request = ServiceRequest::to ("GET", url)
                       .withConnectTimeout (Bridge::connectTimeoutMilliseconds)
                       .withMaxBody (Bridge::maximumDownloadBytes)
                       .withCancel (shouldStop);
    request.totalTimeoutMs = Bridge::connectTimeoutMilliseconds + Bridge::readingMilliseconds;
    request.reuseConnection = false;

    ServiceFailure why = ServiceFailure::none;
    const auto reply = ServiceTransport::send (request, why);

    if (why == ServiceFailure::cancelled || shouldStop())
        return std::nullopt;

    if (reply.status != 200 || reply.body.isEmpty())
        return failure (unavailable);

    const juce::TemporaryFile temporary (extensionOf (url));

    // Owner-only: the temporary folder is shared with every user of the machine.
    if (! writeFileAtomically (temporary.getFile(), reply.body, FileAccess::ownerOnly).wasOk())
        return failure (couldNotOpen);

    auto demo = decodeDemo (temporary.getFile());
    temporary.getFile().deleteFile();
    return demo;
}

// What a download job carries: copies of everything it needs, never the host's members.
struct DemoRequest
{
    juce::WeakReference<WorkspacePageHost> host;
    juce::String url;
    juce::int64 generation = 0;
    juce::String documentId;
    juce::String presentationId;
    juce::String requestId;
    double position = 0.0;
    bool playing = true;
};

class DemoDownloadJob final : public juce::ThreadPoolJob
{
public:
    DemoDownloadJob (DemoRequest requestToRun, std::function<void (const DemoRequest&, DecodedDemo&&)> completionToPost)
        : juce::ThreadPoolJob ("TEQO library demo"),
          request (std::move (requestToRun)),
          completion (std::move (completionToPost))
    {
    }

    JobStatus runJob() override
    {
        auto demo = downloadDemo (request.url, [this] { return shouldExit(); });

        if (! demo.has_value() || shouldExit())
            return jobHasFinished;

        auto decoded = std::make_shared<DecodedDemo> (std::move (*demo));
        juce::MessageManager::callAsync ([request = request, decoded, completion = completion]
                                         { completion (request, std::move (*decoded)); });
        return jobHasFinished;
    }

private:
    const DemoRequest request;
    const std::function<void (const DemoRequest&, DecodedDemo&&)> completion;
};

void startCachedDemo (WorkspacePageHost& host, const juce::String& requestId, double position, bool playing,
                      juce::AudioBuffer<float> audio, double rate)
{
    const auto started = host.onLibraryDemoPlay != nullptr
                      && host.onLibraryDemoPlay (std::move (audio), rate, requestId, position, playing);

    Bridge::publishLibraryPreviewState (host, started ? juce::String() : juce::String (auditionRefused));
}
} // namespace

bool isPublicCatalogPortraitUrl (const juce::String& url, const juce::StringArray& roots)
{
    if (! isCanonicalPublicMediaUrl (url) || url.endsWithChar ('/') || roots.isEmpty())
        return false;

    for (const auto& root : roots)
        if (isCanonicalPublicMediaUrl (root) && root.endsWithChar ('/') && url.startsWith (root))
            return true;

    return false;
}

template <typename Host>
void LibraryPreviewBridge<Host>::receiveLibraryPreview (Host& host, const juce::var& message)
{
    const auto request = parseLibraryPreviewRequest (message);

    if (! host.presented || ! host.ready || ! host.view.isViewShowing() || request.requestId.isEmpty())
        return;

    if (! request.address.is (host.documentId, host.presentationId))
        return;

    if (request.action == "pause" || request.action == "close")
    {
        if (request.requestId != host.libraryPreviewId)
            return;

        ++host.libraryPreviewGeneration;
        host.libraryPreviewPool.removeAllJobs (true, 0);

        if (host.onLibraryDemoPause != nullptr)
            host.onLibraryDemoPause (request.requestId);

        publishLibraryPreviewState (host, {});

        if (request.action == "close")
            clearLibraryPreview (host);

        return;
    }

    const auto state = host.stateFunction != nullptr ? host.stateFunction() : juce::var();

    if (! static_cast<bool> (state.getProperty ("nativeLibraryPreviewRouting", false))
        || ! static_cast<bool> (state.getProperty ("libraryPreviewThroughDaw", false)))
        return;

    if (! std::isfinite (request.position) || request.position < 0.0 || request.position > longestSeconds)
        return;

    if (request.action == "seek")
    {
        if (request.requestId == host.libraryPreviewId && host.onLibraryDemoSeek != nullptr)
            host.onLibraryDemoSeek (request.requestId, request.position);

        publishLibraryPreviewState (host, {});
        return;
    }

    if (request.action != "play")
        return;

    if (request.url.length() > maximumUrlLength || ! isPublicCatalogPortraitUrl (request.url, host.mediaBaseUrls))
        return;

    if (request.requestId == host.libraryPreviewId && request.url == host.libraryPreviewUrl
        && host.libraryPreviewAudio.getNumSamples() > 0)
    {
        startCachedDemo (host, request.requestId, request.position, request.playing,
                         host.libraryPreviewAudio, host.libraryPreviewRate);
        return;
    }

    clearLibraryPreview (host);
    host.libraryPreviewId = request.requestId;
    host.libraryPreviewUrl = request.url;

    DemoRequest job { &host, request.url, host.libraryPreviewGeneration, host.documentId,
                      host.presentationId, request.requestId, request.position, request.playing };

    host.libraryPreviewPool.addJob (new DemoDownloadJob (std::move (job), [] (const DemoRequest& done, DecodedDemo&& demo)
    {
        auto* target = done.host.get();

        if (target == nullptr || target->libraryPreviewGeneration != done.generation
            || target->libraryPreviewId != done.requestId || target->documentId != done.documentId
            || target->presentationId != done.presentationId || ! target->presented || ! target->view.isViewShowing())
            return;

        if (demo.error.isNotEmpty())
        {
            publishLibraryPreviewState (*target, demo.error);
            return;
        }

        target->libraryPreviewAudio = std::move (demo.audio);
        target->libraryPreviewRate = demo.rate;
        startCachedDemo (*target, done.requestId, done.position, done.playing, target->libraryPreviewAudio, demo.rate);
    }), true);
}

template <typename Host>
void LibraryPreviewBridge<Host>::publishLibraryPreviewState (Host& host, const juce::String& error)
{
    if (host.libraryPreviewId.isEmpty())
        return;

    const auto status = host.onAuditionStatus != nullptr ? host.onAuditionStatus() : juce::var();
    const auto owned = status["id"].toString() == demoPrefix + host.libraryPreviewId;

    const auto message = workspaceJson::object ({ { "requestId", host.libraryPreviewId },
                                                  { "documentId", host.documentId },
                                                  { "presentationId", host.presentationId },
                                                  { "playing", owned && static_cast<bool> (status["playing"]) },
                                                  { "position", owned ? static_cast<double> (status["positionSeconds"]) : 0.0 },
                                                  { "duration", owned ? static_cast<double> (status["durationSeconds"]) : 0.0 },
                                                  { "error", error } });

    auto text = juce::JSON::toString (message, true);

    if (text == host.lastLibraryPreviewText)
        return;

    host.lastLibraryPreviewText = std::move (text);
    host.view.emitIfVisible ("teqoWorkspaceLibraryPreviewState", message);
}

template <typename Host>
void LibraryPreviewBridge<Host>::clearLibraryPreview (Host& host)
{
    ++host.libraryPreviewGeneration;
    host.libraryPreviewPool.removeAllJobs (true, 0);

    if (host.onLibraryDemoPause != nullptr)
        host.onLibraryDemoPause (host.libraryPreviewId);

    host.libraryPreviewId.clear();
    host.libraryPreviewUrl.clear();
    host.lastLibraryPreviewText.clear();
    host.libraryPreviewAudio.setSize (0, 0);
}

template struct LibraryPreviewBridge<WorkspacePageHost>;

void WorkspacePageHost::handleLibraryPreview (const juce::var& request)
{
    LibraryPreviewBridge<WorkspacePageHost>::receiveLibraryPreview (*this, request);
}
} // namespace teqo
