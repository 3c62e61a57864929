#pragma once

#include "areas/MarkedArea.h"

#include <list>
#include <optional>
#include <vector>

namespace kolu::SpanBars
{

/** Horizontal extent of one span bar in pixels. */
struct Extent
{
    double left = 0.0;
    double width = 0.0;

    bool operator== (const Extent&) const = default;
};

/** Joins spans that lie less than gapSamples apart (in list order; the lists are sorted by start), so that
    spans closer than a few pixels become one bar. [any thread] */
std::vector<MarkedArea> mergeCloseSpans (const std::list<MarkedArea>& spans, unsigned long long gapSamples);

/** Samples that a number of pixels spans at msPerPixel, truncated; 0 for a rate or scale that is not
    positive. [any thread] */
unsigned long long samplesForPixels (double pixels, double msPerPixel, double sampleRate) noexcept;

/** The bar of a span on a strip whose left edge shows originMs at msPerPixel: from the span's start, at least
    minimumWidth wide, clipped at the left edge. Nothing when the bar lies wholly outside [0, stripWidth], or
    for a sample rate, scale or strip width that is not positive. [any thread] */
std::optional<Extent> stripBar (const MarkedArea& span, double sampleRate, unsigned long long originMs,
                                double msPerPixel, double minimumWidth, double stripWidth) noexcept;

/** The warning or error bar of a span above the main graph, whose window of visibleSpanMs ends at viewEndMs
    at the right edge of a graph width pixels wide. Spans are drawn 20 ms earlier, where the measured block
    began. A span that starts before the window starts its bar at 0, one that runs past the window's end runs
    to the right edge, and a bar is at least 2 pixels wide. Nothing for a span outside the window or for a
    rate, scale or width that is not positive. [any thread] */
std::optional<Extent> graphBar (const MarkedArea& span, double sampleRate, unsigned long long viewEndMs,
                                unsigned long long visibleSpanMs, int width, double msPerPixel) noexcept;

} // namespace kolu::SpanBars
