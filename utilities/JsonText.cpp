#include "utilities/JsonText.h"

namespace teqo
{
namespace
{
constexpr int indentStep = 2;

class JsonWriter
{
public:
    explicit JsonWriter (const juce::JSON::FormatOptions& formatToUse) : format (formatToUse)
    {
        text.reserve (1024);
    }

    void write (const juce::var& value, int indent)
    {
        if (value.isString())
            writeString (value.toString());
        else if (value.isVoid())
            text += "null";
        else if (value.isUndefined())
            text += "undefined";
        else if (value.isBool())
            text += static_cast<bool> (value) ? "true" : "false";
        else if (value.isInt() || value.isInt64())
            text += value.toString().toStdString();
        else if (value.isDouble())
            text += juce::JSON::toString (value, format).toStdString();
        else if (auto* array = value.getArray())
            writeArray (*array, indent);
        else if (auto* object = value.getDynamicObject())
            writeObject (*object, indent);
        else if (value.isObject())
            jassertfalse; // As the framework: only dynamic objects have a JSON form.
        else
            text += value.toString().toStdString();
    }

    juce::String release() const { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

private:
    bool multiLine() const { return format.getSpacing() == juce::JSON::Spacing::multiLine; }

    void newLine() { text += "\r\n"; }
    void spaces (int count) { text.append ((size_t) count, ' '); }

    void separator()
    {
        text += ',';
        if (format.getSpacing() == juce::JSON::Spacing::singleLine)
            text += ' ';
        else if (multiLine())
            newLine();
    }

    void writeArray (const juce::Array<juce::var>& array, int indent)
    {
        text += '[';
        if (! array.isEmpty())
        {
            if (multiLine())
                newLine();

            for (int i = 0; i < array.size(); ++i)
            {
                if (multiLine())
                    spaces (indent + indentStep);
                write (array.getReference (i), indent + indentStep);

                if (i < array.size() - 1)
                    separator();
                else if (multiLine())
                    newLine();
            }

            if (multiLine())
                spaces (indent);
        }
        text += ']';
    }

    void writeObject (const juce::DynamicObject& object, int indent)
    {
        const auto& properties = object.getProperties();
        text += '{';
        if (multiLine())
            newLine();

        for (int i = 0; i < properties.size(); ++i)
        {
            if (multiLine())
                spaces (indent + indentStep);
            writeString (properties.getName (i).toString());
            text += ':';
            if (format.getSpacing() != juce::JSON::Spacing::none)
                text += ' ';
            write (properties.getValueAt (i), indent + indentStep);

            if (i < properties.size() - 1)
                separator();
            else if (multiLine())
                newLine();
        }

        if (multiLine())
            spaces (indent);
        text += '}';
    }

    void escape (std::uint32_t codeUnit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = { '\\', 'u', hex[(codeUnit >> 12) & 15], hex[(codeUnit >> 8) & 15], hex[(codeUnit >> 4) & 15],
                                 hex[codeUnit & 15] };
        text.append (escaped, sizeof (escaped));
    }

    void writeString (const juce::String& value)
    {
        text += '"';
        const auto* p = reinterpret_cast<const unsigned char*> (value.toRawUTF8());
        const auto* runStart = p;
        const auto ascii = format.getEncoding() == juce::JSON::Encoding::ascii;

        const auto flush = [&] (const unsigned char* end)
        {
            text.append (reinterpret_cast<const char*> (runStart), (size_t) (end - runStart));
        };

        while (*p != 0)
        {
            const auto byte = *p;

            if (byte >= 0x20 && byte != '"' && byte != '\\' && (byte < 0x80 || ! ascii))
            {
                ++p;
                continue;
            }

            flush (p);

            if (byte < 0x80)
            {
                switch (byte)
                {
                    case '"': text += "\\\""; break;
                    case '\\': text += "\\\\"; break;
                    case '\b': text += "\\b"; break;
                    case '\f': text += "\\f"; break;
                    case '\t': text += "\\t"; break;
                    case '\r': text += "\\r"; break;
                    case '\n': text += "\\n"; break;
                    default: escape (byte); break;
                }
                ++p;
            }
            else
            {
                // Only in the ASCII form: the character travels as one or two UTF-16 escapes.
                juce::CharPointer_UTF8 character (reinterpret_cast<const char*> (p));
                const auto codePoint = (std::uint32_t) character.getAndAdvance();
                p = reinterpret_cast<const unsigned char*> (character.getAddress());

                if (codePoint >= 0x10000)
                {
                    escape (0xd800 + ((codePoint - 0x10000) >> 10));
                    escape (0xdc00 + ((codePoint - 0x10000) & 0x3ff));
                }
                else if (codePoint < 0xd800 || codePoint > 0xdfff)
                {
                    escape (codePoint);
                }
                // A lone surrogate has no form; the framework writes nothing for it either.
            }

            runStart = p;
        }

        flush (p);
        text += '"';
    }

    const juce::JSON::FormatOptions format;
    std::string text;
};
} // namespace

juce::String jsonText (const juce::var& value, const juce::JSON::FormatOptions& options)
{
    JsonWriter writer (options.withIndentLevel (0));
    writer.write (value, options.getIndentLevel());
    return writer.release();
}
} // namespace teqo
