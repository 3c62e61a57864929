// Opening an overlay panel over a program window of 1200 × 800: the snapshot of the window, the blur and
// the panel's first paint; the same after a resize while shown; and the blur alone.
#include "panels/DialogueBox.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr int windowWidth = 1200;
constexpr int windowHeight = 800;

/** A window's content with something to blur: a gradient, a grid of panels and text. */
class BusyWindow : public juce::Component
{
public:
    // Draws 10 columns × 13 rows of 100 × 40 labelled cells over a 1200 × 800 gradient (x from 20
    // in steps of 120, y from 20 in steps of 60), so the blur has edges and text to smear.
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff080016), 0.0f, 0.0f, juce::Colour (0xff23183e),
                                                 static_cast<float> (getWidth()), static_cast<float> (getHeight()),
                                                 false));
        g.fillAll();
        g.setColour (juce::Colour (0xff59516e));
        for (int y = 20; y < getHeight(); y += 60)
            for (int x = 20; x < getWidth(); x += 120)
            {
                g.drawRect (x, y, 100, 40);
                g.drawText ("-23.0 LUFS", x, y, 100, 40, juce::Justification::centred);
            }
    }
};

struct Window
{
    Window()
    {
        content.setSize (windowWidth, windowHeight);
        // The box starts as a hidden child, so each show() is a real transition from hidden.
        content.addChildComponent (box);
        box.message = "Do you want to replace the file?";
    }

    BusyWindow content;
    kolu::DialogueBox box;
};

void BM_ShowPanel (benchmark::State& state)
{
    Window window;
    // The target image is made once, outside the timed loop, so allocation is not counted.
    juce::Image screen (juce::Image::ARGB, windowWidth, windowHeight, true);
    for (auto _ : state)
    {
        // Showing, painting and closing in one pass makes every iteration a complete first opening
        // rather than a repaint of a panel already shown.
        window.box.show();
        juce::Graphics g (screen);
        window.box.paintEntireComponent (g, false);
        window.box.close();
    }
    // Iterations counted as a rate give panel openings per second.
    state.counters["fps"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ShowPanel)->Unit (benchmark::kMillisecond);

void BM_ResizeWhileShown (benchmark::State& state)
{
    Window window;
    // Shown once before the loop, so only the resize path is timed.
    window.box.show();
    bool smaller = false;
    for (auto _ : state)
    {
        // Alternating between two sizes makes every setSize a real change; setting the same size
        // again would not trigger a resize.
        smaller = !smaller;
        window.content.setSize (windowWidth - (smaller ? 10 : 0), windowHeight - (smaller ? 10 : 0));
        window.box.setBounds (window.content.getLocalBounds());
    }
}
BENCHMARK (BM_ResizeWhileShown)->Unit (benchmark::kMillisecond);

void BM_BlurOnly (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true);
    // The blur runs in place on the same image each time; ClobberMemory keeps its writes from
    // being optimised away.
    const kolu::BackgroundBlur blur;
    for (auto _ : state)
    {
        blur.apply (image, image.getBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_BlurOnly)->Unit (benchmark::kMillisecond);

/** The framework's own 6 × 6 convolution from a copy, for comparison with the separable blur. */
void BM_FrameworkConvolution (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true);
    juce::ImageConvolutionKernel kernel (kolu::BackgroundBlur::size);
    kernel.createGaussianBlur (kolu::BackgroundBlur::radius);
    for (auto _ : state)
    {
        // The copy is made inside the loop, so its cost is part of the comparison.
        kernel.applyToImage (image, image.createCopy(), image.getBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FrameworkConvolution)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The framework must be initialised before any component is built and stay alive until the
    // benchmarks finish.
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    // Unknown arguments end the run with exit code 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
