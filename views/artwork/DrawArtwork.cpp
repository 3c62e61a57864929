// Draws the views' artwork and writes it into views/artwork/: the title image, the file icon, the
// progress bar's pattern and the icon set, the paths in the framework's binary path format. The files it
// writes are committed and embedded at build time; run scripts/draw_artwork.sh after changing a drawing
// here, and look at the result.
#include "display/ProductTitleImage.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

namespace
{
using juce::Path;
using juce::PathStrokeType;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float unit = 24.0f; // icons are drawn on a 24 × 24 grid
constexpr float line = 2.0f;  // stroke width of the icon outlines

// Turns a line into the filled outline of its stroke, so that filling the written path shows the
// line. The defaults are the 2-unit width with rounded joints and caps.
Path stroked (const Path& outline, float width = line, PathStrokeType::JointStyle joint = PathStrokeType::curved,
              PathStrokeType::EndCapStyle cap = PathStrokeType::rounded)
{
    Path filled;
    PathStrokeType (width, joint, cap).createStrokedPath (filled, outline);
    return filled;
}

// The first point starts the subpath and each later point adds a straight segment; an empty list
// gives an empty path.
Path polyline (std::initializer_list<juce::Point<float>> points, bool closed = false)
{
    Path p;
    bool first = true;
    for (auto point : points)
    {
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
        first = false;
    }
    if (closed)
        p.closeSubPath();
    return p;
}

// Angles follow the framework's convention: radians, clockwise from straight up. The two barbs lie
// size units back from the tip, 0.7 rad either side of the reversed direction. For a downward head
// at (12, 15), the barbs land near (8.78, 11.18) and (15.22, 11.18).
Path arrowHead (juce::Point<float> tip, float angle, float size = 5.0f)
{
    const auto back = [&] (float side) { return tip.getPointOnCircumference (size, angle + pi + side); };
    return polyline ({ back (-0.7f), tip, back (0.7f) });
}

void add (Path& to, const Path& shape) { to.addPath (shape); }

// Starts a new subpath, so the arc is never joined to whatever the caller adds before it.
Path arc (float cx, float cy, float radius, float from, float to)
{
    Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

// A ring made by stroking the circle, unlike dot, which fills it.
Path circleOutline (float cx, float cy, float radius)
{
    Path p;
    p.addEllipse (cx - radius, cy - radius, 2 * radius, 2 * radius);
    return stroked (p);
}

Path dot (float cx, float cy, float radius)
{
    Path p;
    p.addEllipse (cx - radius, cy - radius, 2 * radius, 2 * radius);
    return p;
}

// An open U from y 14 down to the bottom at y 20, with no top edge, shared by the import and
// export icons.
Path tray() { return stroked (polyline ({ { 3, 14 }, { 3, 20 }, { 21, 20 }, { 21, 14 } })); }

Path verticalArrow (bool down)
{
    Path p;
    // The shaft spans 3–15 when pointing down and 4–16 when pointing up. This keeps the head clear
    // of the tray's bottom at y 20.
    const float top = down ? 3.0f : 4.0f;
    const float bottom = down ? 15.0f : 16.0f;
    add (p, stroked (polyline ({ { 12, top }, { 12, bottom } })));
    // Angle pi points down and angle 0 points up, so the head always sits on the end the arrow
    // points to.
    add (p, stroked (down ? arrowHead ({ 12, bottom }, pi) : arrowHead ({ 12, top }, 0.0f)));
    return p;
}

Path importIcon()
{
    Path p = tray();
    add (p, verticalArrow (true));
    return p;
}

Path exportIcon()
{
    Path p = tray();
    add (p, verticalArrow (false));
    return p;
}

Path presetIcon()
{
    // three faders
    Path p;
    const float xs[] = { 6, 12, 18 };
    const float knobs[] = { 15, 8, 12 };
    for (int i = 0; i < 3; ++i)
    {
        // Fader tracks use the thinner 1.5-unit stroke; each knob is a filled 6 × 3.5 rounded bar
        // centred on its height in knobs.
        add (p, stroked (polyline ({ { xs[i], 3 }, { xs[i], 21 } }), 1.5f));
        Path knob;
        knob.addRoundedRectangle (xs[i] - 3.0f, knobs[i] - 1.75f, 6.0f, 3.5f, 1.0f);
        add (p, knob);
    }
    return p;
}

Path analysisIcon()
{
    Path p = stroked (polyline ({ { 3, 3 }, { 3, 21 }, { 21, 21 } }));
    add (p, stroked (polyline ({ { 6, 16 }, { 10, 10 }, { 13, 14 }, { 16, 6 }, { 20, 11 } })));
    return p;
}

Path complianceIcon()
{
    Path p = circleOutline (12, 12, 9);
    add (p, stroked (polyline ({ { 7.5f, 12.5f }, { 10.5f, 15.5f }, { 16.5f, 8.5f } })));
    return p;
}

Path helpIcon()
{
    Path p = circleOutline (12, 12, 9);
    // An arc of radius 3 about (12, 9.5), from upper left clockwise to about (14.1, 11.6), then a
    // straight drop to (12, 14): the question mark's curve and stem.
    Path hook = arc (12, 9.5f, 3.0f, -0.45f * pi, 0.75f * pi);
    hook.lineTo (12, 14);
    add (p, stroked (hook));
    add (p, dot (12, 17, 1.25f));
    return p;
}

Path informationIcon()
{
    Path p = circleOutline (12, 12, 9);
    add (p, stroked (polyline ({ { 12, 11 }, { 12, 17 } })));
    add (p, dot (12, 7.5f, 1.25f));
    return p;
}

Path triangle (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    Path p;
    p.addTriangle (a, b, c);
    return p;
}

Path syncArrows()
{
    Path p;
    // Two arcs of radius 8, each 0.7 pi long, with gaps around the top and bottom.
    add (p, stroked (arc (12, 12, 8, 0.15f * pi, 0.85f * pi)));
    add (p, stroked (arc (12, 12, 8, 1.15f * pi, 1.85f * pi)));
    const auto end1 = juce::Point<float> (12, 12).getPointOnCircumference (8, 0.85f * pi);
    const auto end2 = juce::Point<float> (12, 12).getPointOnCircumference (8, 1.85f * pi);
    // Adding pi/2 to a point's angle on the circle gives the clockwise tangent there, so each head
    // continues its arc's clockwise sweep.
    add (p, stroked (arrowHead (end1, 0.85f * pi + 0.5f * pi, 4.0f)));
    add (p, stroked (arrowHead (end2, 1.85f * pi + 0.5f * pi, 4.0f)));
    return p;
}

Path syncOffIcon()
{
    Path p = syncArrows();
    // The slash runs corner to corner across both arcs to mark the off state.
    add (p, stroked (polyline ({ { 4, 4 }, { 20, 20 } })));
    return p;
}

Path playIcon() { return triangle ({ 7, 4 }, { 19, 12 }, { 7, 20 }); }

Path pauseIcon()
{
    Path p;
    p.addRoundedRectangle (6.0f, 4.0f, 4.0f, 16.0f, 1.0f);
    p.addRoundedRectangle (14.0f, 4.0f, 4.0f, 16.0f, 1.0f);
    return p;
}

Path resetIcon()
{
    // The arc sweeps 1.6 pi clockwise from -0.1 pi.
    Path p = stroked (arc (12, 12, 7.5f, -0.1f * pi, 1.5f * pi));
    const auto end = juce::Point<float> (12, 12).getPointOnCircumference (7.5f, -0.1f * pi);
    // The head sits on the arc's start and points along the counter-clockwise tangent, that is,
    // back out of the sweep.
    add (p, stroked (arrowHead (end, -0.1f * pi - 0.5f * pi, 4.0f)));
    return p;
}

Path diagonalArrows (bool outwards)
{
    Path p;
    const std::pair<juce::Point<float>, juce::Point<float>> lines[] = { { { 10, 10 }, { 4, 4 } },
                                                                        { { 14, 14 }, { 20, 20 } } };
    for (auto [inner, outer] : lines)
    {
        // Outwards puts the heads on the corners for expanding; otherwise they sit on the inner
        // points near the centre for collapsing.
        const auto from = outwards ? inner : outer;
        const auto to = outwards ? outer : inner;
        add (p, stroked (polyline ({ from, to })));
        add (p, stroked (arrowHead (to, from.getAngleToPoint (to), 4.5f)));
    }
    return p;
}

Path chevron (bool down)
{
    // Filled triangles: the expanded one points down, the collapsed one points right.
    return down ? triangle ({ 6, 9 }, { 18, 9 }, { 12, 16 }) : triangle ({ 9, 6 }, { 16, 12 }, { 9, 18 });
}

Path scaleIcon (bool relative)
{
    Path p = stroked (polyline ({ { 8, 3 }, { 8, 21 } }));
    for (int i = 0; i < 5; ++i)
    {
        // Ticks fall at y 4, 8, 12, 16 and 20. Even ticks reach x 14 and odd ones x 11.5, so the
        // middle tick (i = 2, y 12) is long and lines up with the relative pointer.
        const float y = 4.0f + 4.0f * static_cast<float> (i);
        add (p, stroked (polyline ({ { 8, y }, { i % 2 == 0 ? 14.0f : 11.5f, y } }), 1.5f));
    }
    if (relative)
        add (p, triangle ({ 21, 8.5f }, { 16, 12 }, { 21, 15.5f })); // a pointer at the target, the middle
    else
        add (p, stroked (polyline ({ { 4, 21 }, { 20, 21 } }))); // a floor at the bottom
    return p;
}

Path menuIcon()
{
    Path p;
    for (float y : { 6.0f, 12.0f, 18.0f })
        add (p, stroked (polyline ({ { 4, y }, { 20, y } })));
    return p;
}

Path settingsIcon()
{
    Path gear;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i)
    {
        // each tooth: rise, top, fall, valley
        const float angle = 2.0f * pi * static_cast<float> (i) / (teeth * 4);
        // Thirty-two points 11.25° apart: indices 1 and 2 of each group of four form the tooth's
        // top at radius 10, while 0 and 3 sit in the valley at 7.5.
        const float radius = (i % 4 == 1 || i % 4 == 2) ? 10.0f : 7.5f;
        const auto point = juce::Point<float> (12, 12).getPointOnCircumference (radius, angle);
        if (i == 0)
            gear.startNewSubPath (point);
        else
            gear.lineTo (point);
    }
    gear.closeSubPath();
    // the hole, wound the other way so that the non-zero rule leaves it open
    Path hole;
    hole.addEllipse (8.5f, 8.5f, 7.0f, 7.0f);
    // Flipping about y = 24 maps the circle centred at y 12 onto itself, so only its direction of
    // travel changes.
    gear.addPath (hole, juce::AffineTransform::verticalFlip (24.0f));
    return gear;
}

Path saveIcon()
{
    // Mitered joints and square caps keep the floppy disk's corners sharp, including the clipped
    // corner from (17, 4) to (20, 7).
    Path p = stroked (polyline ({ { 4, 4 }, { 17, 4 }, { 20, 7 }, { 20, 20 }, { 4, 20 } }, true), line,
                      PathStrokeType::mitered, PathStrokeType::square);
    Path label;
    label.addRectangle (8.0f, 4.0f, 7.0f, 5.0f);
    add (p, label);
    Path plate;
    plate.addRectangle (7.0f, 13.0f, 10.0f, 7.0f);
    add (p, plate);
    return p;
}

Path loadIcon()
{
    // The folder's back is left open at (19, 10), where the closed, slanted front panel starts.
    Path folder = polyline ({ { 3, 19 }, { 3, 5 }, { 9, 5 }, { 11, 7 }, { 19, 7 }, { 19, 10 } });
    Path p = stroked (folder, line, PathStrokeType::mitered, PathStrokeType::square);
    add (p, stroked (polyline ({ { 3, 19 }, { 7, 10 }, { 22, 10 }, { 18, 19 } }, true), line, PathStrokeType::mitered,
                     PathStrokeType::square));
    return p;
}

/** A page with its top-right corner folded over: the page and the fold, 22.6 × 29.3 units. */
Path fileIcon()
{
    Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (14.2f, 0.0f);
    p.lineTo (14.2f, 8.4f);
    p.lineTo (22.6f, 8.4f);
    p.lineTo (22.6f, 29.3f);
    p.lineTo (0.0f, 29.3f);
    p.closeSubPath();
    // The fold triangle sits inside the 8.4 × 8.4 notch cut from the page, inset 0.4 from the
    // notch's top and right and 1.6 from its left and bottom.
    p.startNewSubPath (15.8f, 0.4f);
    p.lineTo (22.2f, 6.8f);
    p.lineTo (15.8f, 6.8f);
    p.closeSubPath();
    return p;
}

/** Seven thin curved ribbons sweeping across the bar, in a box of 326.8 × 179 units. */
Path progressPattern()
{
    Path pattern;
    for (int k = 0; k < 7; ++k)
    {
        const auto f = static_cast<float> (k);
        // Each ribbon k shifts its ends and control points; for k = 6 it runs from y 160 to y 148
        // and is 5.4 units thick.
        const juce::Point<float> start{ 0.0f, 70.0f + 15.0f * f };
        const juce::Point<float> c1{ 110.0f, 10.0f + 20.0f * f };
        const juce::Point<float> c2{ 220.0f, 170.0f - 10.0f * f };
        const juce::Point<float> end{ 326.8f, 40.0f + 18.0f * f };
        const float thickness = 3.0f + 0.4f * f;

        Path ribbon;
        ribbon.startNewSubPath (start);
        ribbon.cubicTo (c1, c2, end);
        // The ribbon's lower edge is the same curve moved down by thickness and traced back, which
        // closes it into a thin filled band.
        ribbon.lineTo (end.translated (0.0f, thickness));
        ribbon.cubicTo (c2.translated (0.0f, thickness), c1.translated (0.0f, thickness),
                        start.translated (0.0f, thickness));
        ribbon.closeSubPath();
        pattern.addPath (ribbon);
    }
    // Stretches the ribbons' combined bounds onto the box, scaling x and y separately without
    // keeping proportions.
    pattern.applyTransform (pattern.getTransformToScaleToFit (0.0f, 0.0f, 326.8f, 179.0f, false));
    return pattern;
}

bool writePath (const juce::File& folder, const juce::String& name, const Path& path)
{
    const auto file = folder.getChildFile (name + ".path");
    // The framework's file output stream writes after any existing content, so the old file is
    // removed first to make the file hold only this path.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;
    path.writePathToStream (out);
    return true;
}

bool writeImage (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Succeeds only when the stream opened and the PNG encoder wrote the image.
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <views/artwork folder>\n";
        // Exit code 2 signals wrong usage; 1 signals a failure to write.
        return 2;
    }
    // Sets up the framework's GUI support for the whole run, before any path or image is drawn.
    const juce::ScopedJuceInitialiser_GUI framework;
    // A relative argument is resolved against the working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (!folder.createDirectory())
        return 1;

    // Each name becomes the file name, with .path appended, of the drawing beside it.
    const std::vector<std::pair<const char*, std::function<Path()>>> icons{
        { "icon_import", importIcon },
        { "icon_preset", presetIcon },
        { "icon_analysis", analysisIcon },
        { "icon_compliance", complianceIcon },
        { "icon_export", exportIcon },
        { "icon_help", helpIcon },
        { "icon_expanded", [] { return chevron (true); } },
        { "icon_collapsed", [] { return chevron (false); } },
        { "icon_sync_on", syncArrows },
        { "icon_sync_off", syncOffIcon },
        { "icon_play", playIcon },
        { "icon_pause", pauseIcon },
        { "icon_reset", resetIcon },
        { "icon_expand", [] { return diagonalArrows (true); } },
        { "icon_collapse", [] { return diagonalArrows (false); } },
        { "icon_relative_scale", [] { return scaleIcon (true); } },
        { "icon_absolute_scale", [] { return scaleIcon (false); } },
        { "icon_menu", menuIcon },
        { "icon_settings", settingsIcon },
        { "icon_save", saveIcon },
        { "icon_load", loadIcon },
        { "icon_information", informationIcon },
    };

    bool ok = true;
    for (const auto& [name, draw] : icons)
        ok = writePath (folder, name, draw()) && ok;
    ok = writePath (folder, "file_icon", fileIcon()) && ok;
    ok = writePath (folder, "progress_pattern", progressPattern()) && ok;
    // The title image is written as PNG, unlike the other artwork, which is written in the path
    // format.
    ok = writeImage (folder.getChildFile ("title1.png"), kolu::productTitleImage ("LOUDNESS NORMALISER")) && ok;
    std::cout << (ok ? "artwork written to " : "could not write the artwork to ") << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
