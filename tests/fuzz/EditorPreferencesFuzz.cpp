// Arbitrary bytes as the text of the editor's preferences file: the read must give an object or
// nothing, and the editor's fields from it must stay within their values.
#include "editor/EditorPreferences.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto preferences = teqo::editorPreferences::parseObject (teqo::textFromUtf8 (data, size));

    if (! preferences.isVoid() && (preferences.getDynamicObject() == nullptr || preferences.isArray()))
        std::abort();

    const auto read = teqo::editorPreferences::fromObject (preferences);
    const auto editorSize = teqo::editorPreferences::editorSize (teqo::editorPreferences::validSizeId (read.requestedSizeId), true);

    if (editorSize.width < teqo::editorPreferences::minimumWidth || editorSize.width > teqo::editorPreferences::maximumWidth
        || editorSize.height < teqo::editorPreferences::standaloneMinimumHeight)
        std::abort();

    return 0;
}
