// The end-to-end run's audio: the sung phrase it plays into getTEQO, the JACK client that plays
// it and records what the program plays back, and the comparison of two recordings.
//
//   teqo_e2e_audio phrase <file.wav>
//       Writes the generated phrase (48 kHz, mono).
//   teqo_e2e_audio song <file.wav>
//       Writes another, higher tune (48 kHz, mono), unlike the phrase: audio to import.
//   teqo_e2e_audio jack <client name> <phrase.wav> <recording.wav> [<segment folder>]
//       A JACK client with the output "out" (the phrase, over and over) and the input "in"
//       (recorded). Writes the recording when it gets SIGTERM. A file "NAME.request" put into
//       the segment folder, holding a number of seconds, asks for a cut: the input of that many
//       seconds from then on, written as "NAME.wav" beside it once complete, after "NAME.dropped".
//       Cycles that the server's graph did not finish in time leave holes in the audio: the
//       client counts them, as cycles missing between two of its own and as the server's xrun
//       reports. "NAME.dropped" holds both counts for the cut ("CYCLES XRUNS"), and the file
//       "dropped" of the folder their totals so far.
//   teqo_e2e_audio compare <a> <b>
//       Prints the correlation of the two files at their best alignment (-1 to 1), "0" when
//       either is silent or unreadable. Exit status 0.

#include "utilities/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace
{
constexpr double phraseRate = 48000.0;
constexpr double compareRate = 8000.0;

// Sung notes with vibrato, harmonics and a soft onset each, between breaths.
std::vector<float> makePhrase (std::initializer_list<double> notes)
{
    const auto noteSeconds = 0.6;
    const auto gapSeconds = 0.15;
    std::vector<float> phrase;
    double phase = 0.0;

    for (const auto frequency : notes)
    {
        const auto frames = (int) (noteSeconds * phraseRate);

        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / phraseRate;
            const auto vibrato = 1.0 + 0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t);
            phase += 2.0 * juce::MathConstants<double>::pi * frequency * vibrato / phraseRate;
            const auto envelope = std::min (1.0, t / 0.05) * std::min (1.0, (noteSeconds - t) / 0.08);
            const auto voice = std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase) + 0.12 * std::sin (4.0 * phase);
            phrase.push_back ((float) (0.3 * envelope * voice));
        }

        phrase.insert (phrase.end(), (std::size_t) (gapSeconds * phraseRate), 0.0f);
    }

    return phrase;
}

bool writeWav (const juce::File& file, const std::vector<float>& samples, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    const float* channels[] { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

// The file's first channel at compareRate; empty when unreadable.
std::vector<float> readMono (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // By content, not by name: the service keeps uploads without an audio file extension.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    const auto ratio = reader->sampleRate / compareRate;
    std::vector<float> out ((std::size_t) (audio.getNumSamples() / ratio));
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, audio.getReadPointer (0), out.data(), (int) out.size());
    return out;
}

double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.empty() || b.empty())
        return 0.0;

    // The lag of the strongest cross-correlation, through one FFT of both.
    const auto total = a.size() + b.size();
    auto order = 1;
    while ((std::size_t (1) << order) < total)
        ++order;

    const auto size = std::size_t (1) << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> fa (size), fb (size), spectrumA (size), spectrumB (size), product (size), xcorr (size);
    std::copy (a.begin(), a.end(), fa.begin());
    std::copy (b.begin(), b.end(), fb.begin());
    fft.perform (fa.data(), spectrumA.data(), false);
    fft.perform (fb.data(), spectrumB.data(), false);

    for (std::size_t i = 0; i < size; ++i)
        product[i] = spectrumA[i] * std::conj (spectrumB[i]);

    fft.perform (product.data(), xcorr.data(), true);

    std::size_t best = 0;
    for (std::size_t i = 1; i < size; ++i)
        if (std::abs (xcorr[i].real()) > std::abs (xcorr[best].real()))
            best = i;

    // xcorr[k] = sum a[n + k] b[n]: the indexes below a's length are the lags from 0 up, the
    // last ones (from b's length back) the negative lags. A repeated phrase matches at several
    // lags, and a longer b's best one can lie before the middle.
    const auto lag = best < a.size() ? (long) best : (long) best - (long) size;
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (long n = 0; n < (long) b.size(); ++n)
    {
        const auto m = n + lag;
        if (m < 0 || m >= (long) a.size())
            continue;

        ab += (double) a[(std::size_t) m] * b[(std::size_t) n];
        aa += (double) a[(std::size_t) m] * a[(std::size_t) m];
        bb += (double) b[(std::size_t) n] * b[(std::size_t) n];
    }

    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

std::atomic<bool> stopRequested { false };

struct JackClient
{
    std::vector<float> phrase;
    std::vector<float> recording;
    std::atomic<std::size_t> recorded { 0 };
    std::size_t position = 0;
    jack_client_t* jack = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    // The frame time the next cycle starts at, once one has run.
    std::optional<jack_nframes_t> nextCycle;
    std::atomic<std::uint64_t> droppedCycles { 0 };
    std::atomic<std::uint64_t> xruns { 0 };
};

// The server's frame time runs on through a cycle that its graph did not finish, which this
// client then never processed: the cycles between two of its own are the ones dropped. A frame
// time behind the one expected comes with a late graph too, and counts as one.
void countDroppedCycles (JackClient& client, jack_nframes_t frames)
{
    const auto start = jack_last_frame_time (client.jack);

    if (client.nextCycle.has_value())
    {
        const auto offset = (std::int32_t) (start - *client.nextCycle);

        if (offset != 0)
            client.droppedCycles.fetch_add (std::max<std::uint64_t> (1, offset > 0 ? (std::uint64_t) offset / frames : 0),
                                            std::memory_order_relaxed);
    }

    client.nextCycle = start + frames;
}

int countXrun (void* argument)
{
    static_cast<JackClient*> (argument)->xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

int process (jack_nframes_t frames, void* argument)
{
    auto& client = *static_cast<JackClient*> (argument);
    countDroppedCycles (client, frames);
    auto* out = static_cast<float*> (jack_port_get_buffer (client.out, frames));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (client.in, frames));
    auto written = client.recorded.load (std::memory_order_relaxed);

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = client.phrase[client.position];
        client.position = (client.position + 1) % client.phrase.size();

        if (written < client.recording.size())
            client.recording[written++] = in[i];
    }

    client.recorded.store (written, std::memory_order_release);
    return 0;
}

// The two counts of what the server dropped: "CYCLES XRUNS".
struct Dropped
{
    std::uint64_t cycles = 0, xruns = 0;

    juce::String text() const { return juce::String (cycles) + " " + juce::String (xruns); }
};

Dropped droppedSoFar (const JackClient& client)
{
    return { client.droppedCycles.load (std::memory_order_relaxed), client.xruns.load (std::memory_order_relaxed) };
}

// The cuts asked for and not yet written.
struct Segment
{
    juce::File file;
    std::size_t start = 0, end = 0;
    Dropped droppedBefore;
};

// Takes up the new requests of the folder and writes every cut whose end has been recorded.
void serveSegments (const juce::File& folder, JackClient& client, double rate, std::vector<Segment>& pending)
{
    // Read before the count: every cycle dropped before the recorded end has been counted.
    const auto recorded = client.recorded.load (std::memory_order_acquire);
    const auto dropped = droppedSoFar (client);

    for (const auto& request : folder.findChildFiles (juce::File::findFiles, false, "*.request"))
    {
        const auto seconds = request.loadFileAsString().trim().getDoubleValue();
        request.deleteFile();
        const auto end = std::min (client.recording.size(), recorded + (std::size_t) (juce::jmax (0.0, seconds) * rate));
        pending.push_back ({ request.withFileExtension ("wav"), recorded, end, dropped });
    }

    for (auto it = pending.begin(); it != pending.end();)
    {
        if (recorded < it->end)
        {
            ++it;
            continue;
        }

        // Both files are written under other names first: the driver waits for the finished ones.
        teqo::writeTextFileAtomically (it->file.withFileExtension ("dropped"),
                                       Dropped { dropped.cycles - it->droppedBefore.cycles, dropped.xruns - it->droppedBefore.xruns }.text() + "\n");
        const std::vector<float> cut (client.recording.begin() + (long) it->start, client.recording.begin() + (long) it->end);
        const auto partial = it->file.withFileExtension ("part");
        if (writeWav (partial, cut, rate))
            partial.moveFileTo (it->file);

        it = pending.erase (it);
    }
}

int runJack (const char* name, const juce::File& phraseFile, const juce::File& recordingFile, const juce::File& segmentFolder)
{
    JackClient client;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (phraseFile));
        if (reader == nullptr)
            return 1;

        client.phrase.resize ((std::size_t) reader->lengthInSamples);
        float* channels[] { client.phrase.data() };
        reader->read (channels, 1, 0, (int) reader->lengthInSamples);
    }

    jack_status_t status {};
    auto* jack = jack_client_open (name, JackNoStartServer, &status);
    if (jack == nullptr)
    {
        std::fprintf (stderr, "cannot open the JACK client (status %d)\n", (int) status);
        return 1;
    }

    client.jack = jack;

    // Ten minutes at the server's rate: more than any run records.
    client.recording.assign ((std::size_t) jack_get_sample_rate (jack) * 600, 0.0f);
    client.out = jack_port_register (jack, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    client.in = jack_port_register (jack, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (jack, process, &client);
    jack_set_xrun_callback (jack, countXrun, &client);

    if (client.out == nullptr || client.in == nullptr || jack_activate (jack) != 0)
        return 1;

    std::signal (SIGTERM, [] (int) { stopRequested = true; });
    std::signal (SIGINT, [] (int) { stopRequested = true; });

    const auto serverRate = (double) jack_get_sample_rate (jack);
    std::vector<Segment> segments;
    std::optional<juce::String> totalsWritten;

    while (! stopRequested)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        if (segmentFolder == juce::File())
            continue;

        if (const auto totals = droppedSoFar (client).text(); totals != totalsWritten)
        {
            teqo::writeTextFileAtomically (segmentFolder.getChildFile ("dropped"), totals + "\n");
            totalsWritten = totals;
        }

        serveSegments (segmentFolder, client, serverRate, segments);
    }

    jack_deactivate (jack);
    const auto rate = (double) jack_get_sample_rate (jack);
    jack_client_close (jack);

    client.recording.resize (client.recorded.load (std::memory_order_acquire));
    return writeWav (recordingFile, client.recording, rate) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String command (argc > 1 ? argv[1] : "");
    const auto file = [argv] (int index) { return juce::File::getCurrentWorkingDirectory().getChildFile (argv[index]); };

    if (command == "phrase" && argc == 3)
        return writeWav (file (2), makePhrase ({ 220.0, 246.94, 261.63, 196.0 }), phraseRate) ? 0 : 1;

    if (command == "song" && argc == 3)
        return writeWav (file (2), makePhrase ({ 392.0, 329.63, 440.0, 293.66, 349.23 }), phraseRate) ? 0 : 1;

    if (command == "jack" && (argc == 5 || argc == 6))
        return runJack (argv[2], file (3), file (4), argc == 6 ? file (5) : juce::File());

    if (command == "compare" && argc == 4)
    {
        std::printf ("%.3f\n", correlation (readMono (file (2)), readMono (file (3))));
        return 0;
    }

    std::fputs ("usage: teqo_e2e_audio phrase <file> | song <file> | jack <name> <phrase> <recording> [<segment folder>] | compare <a> <b>\n", stderr);
    return 2;
}
