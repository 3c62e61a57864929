/*
 * Maps each Icon value to its embedded serialised path bytes and turns them into a juce::Path.
 * dataOf chooses the data pointer and byte count with a switch over the enum. getPath hands those
 * bytes to the framework's path loader. Nothing is cached, so each call builds a new path.
 */
#include "icons/Icons.h"

#include "ViewsArtwork.h"

namespace kolu::Icons
{

namespace
{
// A pointer into the generated artwork data and its byte count. A null pointer marks a value that
// has no data.
struct EmbeddedPath
{
    const char* data;
    int size;
};

// The switch has no default, so a compiler's unhandled-enumerator warning can catch an Icon added
// without a case. Values outside the enum drop through to the fallback below.
EmbeddedPath dataOf (Icon icon)
{
    using namespace ViewsArtwork;
    switch (icon)
    {
        case Icon::importFile:
            return { icon_import_path, icon_import_pathSize };
        case Icon::preset:
            return { icon_preset_path, icon_preset_pathSize };
        case Icon::analysis:
            return { icon_analysis_path, icon_analysis_pathSize };
        case Icon::compliance:
            return { icon_compliance_path, icon_compliance_pathSize };
        case Icon::exportFile:
            return { icon_export_path, icon_export_pathSize };
        case Icon::help:
            return { icon_help_path, icon_help_pathSize };
        case Icon::expanded:
            return { icon_expanded_path, icon_expanded_pathSize };
        case Icon::collapsed:
            return { icon_collapsed_path, icon_collapsed_pathSize };
        case Icon::syncOn:
            return { icon_sync_on_path, icon_sync_on_pathSize };
        case Icon::syncOff:
            return { icon_sync_off_path, icon_sync_off_pathSize };
        case Icon::play:
            return { icon_play_path, icon_play_pathSize };
        case Icon::pause:
            return { icon_pause_path, icon_pause_pathSize };
        case Icon::reset:
            return { icon_reset_path, icon_reset_pathSize };
        case Icon::expand:
            return { icon_expand_path, icon_expand_pathSize };
        case Icon::collapse:
            return { icon_collapse_path, icon_collapse_pathSize };
        case Icon::relativeScale:
            return { icon_relative_scale_path, icon_relative_scale_pathSize };
        case Icon::absoluteScale:
            return { icon_absolute_scale_path, icon_absolute_scale_pathSize };
        case Icon::menu:
            return { icon_menu_path, icon_menu_pathSize };
        case Icon::settings:
            return { icon_settings_path, icon_settings_pathSize };
        case Icon::save:
            return { icon_save_path, icon_save_pathSize };
        case Icon::load:
            return { icon_load_path, icon_load_pathSize };
        case Icon::information:
            return { icon_information_path, icon_information_pathSize };
    }
    // Reached only for a value outside the named enumerators, such as an int cast past numIcons.
    return { nullptr, 0 };
}
} // namespace

juce::Path getPath (Icon icon)
{
    juce::Path path;
    const auto embedded = dataOf (icon);
    // The null fallback skips loading, so an unknown icon gives back the empty default-constructed
    // path.
    if (embedded.data != nullptr)
        path.loadPathFromData (embedded.data, static_cast<size_t> (embedded.size));
    return path;
}

} // namespace kolu::Icons
