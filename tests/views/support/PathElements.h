/*
 * Flattens a juce::Path into a vector of start, line and close elements with their end points, so
 * that tests can compare a path with what they expect element by element, count its subpaths and
 * print elements in failure messages. Curves come out as a line to their end point.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>
#include <vector>

namespace kolu::test
{

/** One element of a juce::Path, for comparing paths with what a test expects. */
struct PathElement
{
    // The order of the kinds must match the names array in operator<<, which is indexed by kind.
    enum Kind
    {
        start,
        line,
        close
    };
    Kind kind;
    // Close elements keep both coordinates at zero.
    float x = 0.0f, y = 0.0f;
};

inline std::vector<PathElement> elementsOf (const juce::Path& path)
{
    std::vector<PathElement> elements;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            elements.push_back ({ PathElement::start, it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::lineTo)
            elements.push_back ({ PathElement::line, it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::closePath)
            elements.push_back ({ PathElement::close });
        else
            elements.push_back ({ PathElement::line, it.x3, it.y3 }); // curves never occur in our paths
    }
    return elements;
}

inline int countSubPaths (const juce::Path& path)
{
    int count = 0;
    // Each startNewSubPath counts as one subpath, so an empty path gives 0.
    for (const auto& e : elementsOf (path))
        if (e.kind == PathElement::start)
            ++count;
    return count;
}

inline std::ostream& operator<< (std::ostream& out, const PathElement& e)
{
    const char* names[] = { "start", "line", "close" };
    return out << names[e.kind] << " (" << e.x << ", " << e.y << ")";
}

} // namespace kolu::test
