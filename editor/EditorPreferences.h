#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The editor's preferences file and its four window sizes. The file is shared by every editor of
// both programs, so each change is written under a lock that every process of this user takes,
// after reading the file again; only the key being set changes.
namespace teqo::editorPreferences
{
// One of the editor's fixed window sizes; the label is the size menu's text.
struct SizeOption
{
    int id;
    const char* label;
    int width;
    int height;
};

inline constexpr std::array<SizeOption, 4> sizeOptions { { { 1, "85%", 829, 701 },
                                                           { 2, "100%", 975, 825 },
                                                           { 3, "120%", 1170, 990 },
                                                           { 4, "140%", 1365, 1155 } } };

inline constexpr int defaultSizeId = 2;
// The standalone program's larger native strip needs this much more height.
inline constexpr int standaloneExtraHeight = 80;
inline constexpr int pluginMinimumHeight = 752;
inline constexpr int standaloneMinimumHeight = 832;
inline constexpr int minimumWidth = 829;
inline constexpr int maximumWidth = 1365;

// The id when it names an option, else the default. Pure.
int validSizeId (int id) noexcept;

// The option of an id, the default option for any other id. Pure.
const SizeOption& sizeOption (int id) noexcept;

// The lowest editor height. Pure.
int minimumHeight (bool standaloneMain) noexcept;

// The editor's size for a size id: the option's width, its height (plus the standalone strip's
// room) but never below the minimum height. Pure.
struct EditorSize
{
    int width;
    int height;
};

EditorSize editorSize (int id, bool standaloneMain) noexcept;

// The resize limits of the editor's constrainer. Pure.
struct ResizeLimits
{
    int minimumWidth;
    int minimumHeight;
    int maximumWidth;
    int maximumHeight;
};

ResizeLimits resizeLimits (bool standaloneMain) noexcept;

// The editor fields that mirror the file, read as the editor reads them at construction: the
// raw requested size id, and the overdub warning dropped only by the JSON value true. Pure.
struct Preferences
{
    int requestedSizeId = defaultSizeId;
    bool advancedMode = false;
    bool warnBeforeOverdub = true;
    bool reduceVisualizerMotion = false;
};

Preferences fromObject (const juce::var& preferences);

// "preferences.dat" in the "Teqo" folder of the user's application data. Any thread.
juce::File preferencesFile();

// JSON text as an object through the bounded parser (utilities/BoundedParsing), or void for
// refused text and anything but an object (an array, a number). Pure.
juce::var parseObject (const juce::String& text);

// The file's object, or void when it is missing, a folder, too large or not a JSON object.
// Never writes. Any thread.
juce::var readPreferences (const juce::File& file);

// Sets one key under the file's cross-process lock: reads the file again inside the lock, keeps
// every other key as it is there and rewrites the whole file (indented JSON, CR LF line ends)
// through the private-file writer, unless the key already holds exactly this value. False when
// the lock or the write failed; nothing is reported. Message thread or any other but audio.
bool setPreference (const juce::File& file, const juce::String& name, const juce::var& value);

// The name of the cross-process lock of a preferences file. Pure.
juce::String lockName (const juce::File& file);

// Files larger than this are no preferences of ours and are not read.
inline constexpr juce::int64 largestFileBytes = 1 << 20;
inline constexpr int lockMilliseconds = 3000;
} // namespace teqo::editorPreferences
