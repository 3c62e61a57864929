#pragma once

#include "editor/CsvExport.h"
#include "processor/PluginProcessor.h"
#include "session/FileReplacement.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kolu
{

/** Saves the processor's metering session over the chosen file. The file keeps its old content until the new
    session is written, flushed and read back whole; then one rename replaces it. Throws std::runtime_error with
    the file untouched: "No metering session to save" before the first preparation, "could not open file <name>"
    for a folder that cannot be written, "could not write file <name>: <reason>" for a short or failed write or a
    session that does not read back, "could not replace file <name>: <reason>". The caller shows the text as a
    notice. [message thread] */
void saveSessionToFile (const KoluLoudnessSuiteAudioProcessor& processor, const juce::File& target,
                        const ReplacementStreamOpener& openStream = {});

/** Loads a metering session from the chosen file into the processor. Metering stops first (the sync setting is
    put aside meanwhile, so that the host transport cannot start it again during the load) and stays stopped; the
    sync setting comes back whether the load succeeded or not. The whole file is parsed and checked before
    anything changes (the processor's LoadSession), so a failed load leaves the meter and the preset as they were.
    Throws std::runtime_error: "could not open file <name>", "Attempt to load session while metering", or the
    session reader's and the processor's messages. [message thread] */
void loadSessionFromFile (KoluLoudnessSuiteAudioProcessor& processor, const juce::File& file);

/** Exports the processor's measurement history as comma-separated values over the chosen file (exportCsv), from
    one copy of the current meter taken at the start, so that a meter replaced meanwhile is neither mixed in nor
    freed under the export. Throws exportCsv's messages. [message thread] */
void exportCsvToFile (const KoluLoudnessSuiteAudioProcessor& processor, const juce::File& target,
                      const ReplacementStreamOpener& openStream = {});

/** Runs a user action and turns anything it throws into the text of a notice, so that nothing leaves a framework
    callback: a std::exception gives its text, anything else "Unkown issue". Empty when the action succeeded.
    [message thread] */
juce::String failureNoticeOf (const std::function<void()>& action);

} // namespace kolu
