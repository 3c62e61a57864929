// The normaliser's arguments: what each asks for, and the file each path or URI names.
#include "CommandLine.h"
#include "FileArgument.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolu::command_line_test
{
namespace
{
// The tests never create this folder; it only serves as the base that every relative argument
// below is joined to, so "take.wav" is expected as "/work/dir/take.wav" and the cases check path
// resolution, not the file system.
const juce::File workingDirectory ("/work/dir");

// Each case is checked on three results at once (action, first unknown option, resolved files), so
// a case fails if any one differs. The table pins the precedence: help beats version, an unknown
// option beats help, and after "--" even option-like arguments become files joined to the working
// directory.
TEST (CommandLine, EachArgumentListGivesItsActionAndFiles)
{
    using Action = CommandLine::Action;
    struct Case
    {
        std::vector<const char*> arguments;
        Action action;
        // Expected as absolute paths in argument order; an empty argument yields no file at all,
        // while a lone "-" is kept as a file name.
        std::vector<const char*> files;
        // An empty text means no option was refused; it is compared as a juce::String, so an empty
        // result matches it.
        const char* unknownOption;
        const char* label;
    };
    const std::vector<Case> cases{
        { {}, Action::openWindow, {}, "", "no arguments" },
        { { "take.wav" }, Action::openWindow, { "/work/dir/take.wav" }, "", "a relative path" },
        { { "/a/b.wav", "c.flac" }, Action::openWindow, { "/a/b.wav", "/work/dir/c.flac" }, "", "several files" },
        { { "file:///a/my%20take.wav" }, Action::openWindow, { "/a/my take.wav" }, "", "a file URI" },
        { { "" }, Action::openWindow, {}, "", "an empty argument" },
        { { "-" }, Action::openWindow, { "/work/dir/-" }, "", "a lone dash is a file" },
        { { "--", "--help", "-x.wav" },
          Action::openWindow,
          { "/work/dir/--help", "/work/dir/-x.wav" },
          "",
          "after --, everything is a file" },
        { { "--help" }, Action::printHelp, {}, "", "--help" },
        { { "-h", "take.wav" }, Action::printHelp, { "/work/dir/take.wav" }, "", "-h with a file" },
        { { "--version" }, Action::printVersion, {}, "", "--version" },
        { { "-V" }, Action::printVersion, {}, "", "-V" },
        { { "--version", "--help" }, Action::printHelp, {}, "", "help wins over the version" },
        { { "--frobnicate" }, Action::refuse, {}, "--frobnicate", "an unknown long option" },
        { { "-x", "--help", "-y" }, Action::refuse, {}, "-x", "the first unknown option, over help" },
        { { "--help=full" }, Action::refuse, {}, "--help=full", "an option with a value it does not take" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // parse takes a juce::StringArray, so the case's C strings are copied over in their order.
        juce::StringArray arguments;
        for (const auto* argument : c.arguments)
            arguments.add (argument);
        const auto commandLine = CommandLine::parse (arguments, workingDirectory);
        EXPECT_EQ (commandLine.action, c.action);
        EXPECT_EQ (commandLine.unknownOption, juce::String (c.unknownOption));
        // The expected files are built as juce::File values so the comparison uses juce::File
        // equality on the full path.
        juce::Array<juce::File> files;
        for (const auto* file : c.files)
            files.add (juce::File (file));
        EXPECT_EQ (commandLine.files, files);
    }
}

// The help text is checked only by its usage prefix and a mention of the version option. The
// version text must be the product name, the build's project version and a trailing newline.
TEST (CommandLine, TheTextsNameTheProgramTheVersionAndTheRefusedOption)
{
    EXPECT_TRUE (CommandLine::helpText ("kolu-normaliser").startsWith ("Usage: kolu-normaliser "));
    EXPECT_TRUE (CommandLine::helpText ("kolu-normaliser").contains ("--version"));
    EXPECT_EQ (CommandLine::versionText(), juce::String ("Kolu Loudness Normaliser ") + KOLU_PROJECT_VERSION + "\n");

    // The refusal text must quote the refused option in single quotes and repeat the usage line,
    // so a user sees both the mistake and how to call the program.
    const auto refused = CommandLine::parse ({ "--frobnicate" }, workingDirectory);
    const auto text = refused.refusalText ("kolu-normaliser");
    EXPECT_TRUE (text.contains ("'--frobnicate'")) << text;
    EXPECT_TRUE (text.contains ("Usage: kolu-normaliser ")) << text;
}

// Only arguments with the file scheme, in any letter case and with zero or two slashes or a
// localhost host, are percent-decoded. Plain paths are kept verbatim, '+' is never turned into a
// space, and a '%' without two hex digits after it, or one escaping a zero byte, stays as written.
// Relative paths, including "..", are joined to the working directory and normalised, so
// "../take.wav" gives "/work/take.wav".
TEST (FileArgument, PathsAndFileUrisNameTheLocalFile)
{
    struct Case
    {
        const char* argument;
        const char* file;
        const char* label;
    };
    const std::vector<Case> cases{
        { "/abs/take.wav", "/abs/take.wav", "an absolute path" },
        { "sub/take.wav", "/work/dir/sub/take.wav", "a relative path" },
        { "../take.wav", "/work/take.wav", "a relative path upwards" },
        { "file:///abs/take.wav", "/abs/take.wav", "a URI without a host" },
        { "file://localhost/abs/take.wav", "/abs/take.wav", "a URI with a host" },
        { "FILE:///abs/take.wav", "/abs/take.wav", "the scheme in capitals" },
        { "file:/abs/take.wav", "/abs/take.wav", "a URI with a single slash" },
        { "file:///abs/a%20b%2Bc+d.wav", "/abs/a b+c+d.wav", "escapes decoded, '+' kept" },
        { "file:///abs/%C3%A9t%C3%A9.wav", "/abs/\xc3\xa9t\xc3\xa9.wav", "escaped UTF-8" },
        { "file:///abs/100%.wav", "/abs/100%.wav", "a '%' that escapes nothing" },
        { "file:///abs/a%zz.wav", "/abs/a%zz.wav", "a '%' before no hex digits" },
        { "file:///abs/a%00b.wav", "/abs/a%00b.wav", "a zero byte is not decoded" },
        { "/abs/a%20b.wav", "/abs/a%20b.wav", "a path is never decoded" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Both sides go through fromUTF8, so escaped multibyte expectations compare as the same
        // characters rather than as raw bytes.
        EXPECT_EQ (fileFromArgument (juce::String::fromUTF8 (c.argument), workingDirectory).getFullPathName(),
                   juce::String::fromUTF8 (c.file));
    }
}
} // namespace
} // namespace kolu::command_line_test
