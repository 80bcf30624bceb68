// The service as the end-to-end run sees it: one test account, the job interface with jobs that
// run by themselves and whose result is a fixed transform of the uploaded take, the web host's
// workspace page, and a log of every request for the driver to wait on.
//
//   teqo_fake_service <output folder> <page folder> <shared page folder>
//
// Writes "port" and "ca.pem" into the output folder once it serves, then "requests.log" (one
// JSON object a line) as requests arrive, each job's upload and result, and "jobs.log": a line
// for every change of a job's state or of the interface's rule breaks. While a file "hold"
// exists in the output folder, running jobs stay running. Ends on SIGTERM.

#include "tests/support/FakeJobService.h"
#include "tests/support/FakeService.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

namespace teqo::test
{
// The test support's own main gives each test a HOME; this program keeps the one it was given.
juce::File temporaryHome()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace teqo::test

namespace
{
using teqo::test::FakeReply;
using teqo::test::RecordedRequest;

constexpr auto userName = "e2e-singer";
constexpr auto password = "e2e-password-1";
constexpr auto accessToken = "e2e-access-token-0123456789abcdef";
constexpr auto voiceModel = "e2e-voice";

// The result of a job: the take with its polarity turned and its level halved, so the result
// correlates with the take at -1 and can never be mistaken for it.
constexpr float resultGain = -0.5f;

std::atomic<bool> stopRequested { false };

juce::var parsed (const char* json)
{
    return juce::JSON::parse (juce::String (json));
}

FakeReply loginReply (const RecordedRequest& request)
{
    const auto body = request.json();

    if (body["username"].toString() != userName || body["password"].toString() != password)
        return FakeReply::json (parsed (R"({"status": "failed", "message": "Incorrect username or password."})"), 401);

    return FakeReply::json (juce::JSON::parse (juce::String (R"({"status": "success", "uid": "e2e-user", "access_token": ")")
                                               + accessToken + R"(", "available_models": [")" + voiceModel + R"("]})"));
}

FakeReply infoReply (const RecordedRequest& request)
{
    if (request.json()["access_token"].toString() != accessToken)
        return FakeReply::json (parsed (R"({"status": "failed", "message": "invalid access token"})"), 401);

    return FakeReply::json (juce::JSON::parse (juce::String (R"({"status": "success", "balance": 1000, "premium": true, "available_models": [")")
                                               + voiceModel + R"("]})"));
}

// The uploaded take's audio, decoded; empty when it is no audio the framework reads.
std::unique_ptr<juce::AudioFormatReader> readerOf (const std::string& bytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
}

std::string uploadedAudio (const RecordedRequest& creation)
{
    for (const auto& part : creation.formParts)
        if (part.name == "toprocess")
            return part.content;

    return {};
}

juce::MemoryBlock transformed (const std::string& upload)
{
    const auto reader = readerOf (upload);

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    audio.applyGain (resultGain);

    juce::MemoryBlock wav;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (wav, false), reader->sampleRate, (unsigned int) audio.getNumChannels(), 16, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return {};

    writer.reset();
    return wav;
}

// Serves one folder's files under a path prefix.
void servePages (teqo::test::FakeService& service, const juce::File& folder, const juce::String& prefix)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
    {
        const auto type = file.hasFileExtension ("js") ? "text/javascript" : file.hasFileExtension ("css") ? "text/css" : "text/html";
        service.on ("GET", (prefix + file.getFileName()).toStdString(),
                    FakeReply::text (file.loadFileAsString().toStdString(), 200, type).withHeader ("Cache-Control", "no-store"));
    }
}

// Appends every request not yet written to the log, one JSON object a line; the page's own
// reports ("/e2e/log") carry their body.
class RequestLog
{
public:
    RequestLog (const teqo::test::FakeService& fake, const juce::File& folder) : service (fake), outputFolder (folder) {}

    void flush()
    {
        const auto requests = service.requests();

        for (; written < requests.size(); ++written)
        {
            const auto& request = requests[written];
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("n", (int) written);
            entry->setProperty ("seconds", (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
            entry->setProperty ("method", juce::String (request.method));
            entry->setProperty ("path", juce::String (request.path));
            entry->setProperty ("target", juce::String (request.target));

            if (request.path == "/e2e/log")
                entry->setProperty ("body", request.json());
            else if (request.formParts.empty() && ! request.body.empty() && request.body.size() < 4096)
                entry->setProperty ("request", juce::String (request.body));

            if (request.method == "POST" && request.path == "/v1/jobs")
            {
                const auto file = outputFolder.getChildFile ("upload-" + juce::String ((int) written) + ".audio");
                const auto audio = uploadedAudio (request);
                file.replaceWithData (audio.data(), audio.size());
                entry->setProperty ("upload", file.getFullPathName());
            }

            const auto line = juce::JSON::toString (juce::var (entry), true) + "\n";
            outputFolder.getChildFile ("requests.log").appendText (line, false, false, "\n");
        }
    }

private:
    const teqo::test::FakeService& service;
    juce::File outputFolder;
    std::size_t written = 0;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
};

// Appends a line whenever a job's state or creation count changes, or the job interface notes a
// request that broke its rules, for the driver to wait on and check.
class JobLog
{
public:
    JobLog (const teqo::test::FakeJobService& fake, const juce::File& file) : jobs (fake), logFile (file) {}

    void flush()
    {
        juce::String lines;

        for (const auto& job : jobs.jobs())
        {
            const auto line = "job " + juce::String (job.id) + " state " + juce::String (job.state) + " creations "
                            + juce::String (job.creations) + " request " + juce::String (job.requestId);

            if (auto& last = lastLines[job.id]; last != line)
            {
                last = line;
                lines << line << "\n";
            }
        }

        const auto violations = jobs.violations();

        for (; violationsWritten < violations.size(); ++violationsWritten)
            lines << "violation " << juce::String (violations[violationsWritten]) << "\n";

        if (lines.isNotEmpty())
            logFile.appendText (lines, false, false, "\n");
    }

private:
    const teqo::test::FakeJobService& jobs;
    juce::File logFile;
    std::map<std::string, juce::String> lastLines;
    std::size_t violationsWritten = 0;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fputs ("usage: teqo_fake_service <output folder> <page folder> <shared page folder>\n", stderr);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::signal (SIGTERM, [] (int) { stopRequested = true; });
    std::signal (SIGINT, [] (int) { stopRequested = true; });

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.createDirectory();

    // The program's transport, its two web views and the plug-in's keep connections alive
    // between requests; with too few workers a new request waits until an idle one expires.
    teqo::test::FakeService::Options options;
    options.workerThreads = 64;
    teqo::test::FakeService service (options);
    teqo::test::FakeJobService jobs (service);
    jobs.holdLongPolls (10000);
    jobs.setResultMaker ([] (const RecordedRequest& creation) { return transformed (uploadedAudio (creation)); });

    for (const auto* method : { "GET", "HEAD" })
        service.on (method, "/", FakeReply::text ("ok"));

    for (const auto* method : { "GET", "POST" })
    {
        service.on (method, "/login", loginReply);
        service.on (method, "/info", infoReply);
    }

    // The voice list, public (GET) and the account's own (POST): one voice each.
    for (const auto* method : { "GET", "POST" })
        service.on (method, "/models/list",
                    FakeReply::json (juce::JSON::parse (juce::String (R"({"status": "success", "models": [{"modelName": ")") + voiceModel
                                                        + R"(", "modelId": 1, "modelRevision": 1, "cps": 1, "private": )"
                                                        + (juce::String (method) == "POST" ? "true" : "false") + "}]}")));

    service.on ("POST", "/e2e/log", FakeReply::json (parsed ("{}")));
    servePages (service, juce::File (argv[2]), "/plugin-workspace/");
    servePages (service, juce::File (argv[3]), "/plugin-workspace/");

    service.caFile().copyFileTo (output.getChildFile ("ca.pem"));
    output.getChildFile ("port.tmp").replaceWithText (juce::String (service.port()));
    output.getChildFile ("port.tmp").moveFileTo (output.getChildFile ("port"));

    RequestLog log (service, output);
    JobLog jobLog (jobs, output.getChildFile ("jobs.log"));
    std::map<std::string, int> ticks;
    const auto hold = output.getChildFile ("hold");

    // Jobs run by themselves: queued, then running, then done with their result. The driver's
    // hold keeps them running, so that a job outlives the program that started it whenever the
    // driver needs it to.
    while (! stopRequested)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        log.flush();
        const auto holding = hold.exists();

        for (const auto& job : jobs.jobs())
        {
            const auto age = ++ticks[job.id];

            if (job.state == "queued" && age >= 5)
                jobs.setState (job.id, "running");
            else if (job.state == "running" && age >= 20 && ! holding)
            {
                output.getChildFile ("result-" + juce::String (job.id) + ".wav").replaceWithData (job.result.getData(), job.result.getSize());
                jobs.setState (job.id, "succeeded");
            }
        }

        jobLog.flush();
    }

    jobLog.flush();

    log.flush();
    service.stop();
    return 0;
}
