// Colours by contrast: luminance per the sRGB transfer curve, and a search
// along the lightness of one hue.
#include "TessarineApp/Settings/UiColors.h"

#include <algorithm>
#include <cmath>

namespace tessarine::UiColors {

namespace {

// Text colours must reach 4.5:1 against each background and control edges and focus frames 3:1;
// problem() and warning() use the first, edge() and focusFrame() the second.
constexpr double kTextContrast = 4.5;
constexpr double kControlContrast = 3.0;

// Turns an sRGB component in 0..1 into linear light: a straight segment near black, a 2.4 power
// curve above it; for example 0.5 becomes about 0.214.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white gives 1 and black 0.
double luminance(const QColor& color) {
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// Starts at 21, the largest possible ratio, so the result is the contrast against the worst
// background; with no backgrounds it stays 21.
double lowestContrast(const QColor& color, std::initializer_list<QColor> backgrounds) {
    double lowest = 21.0;
    for (const QColor& background : backgrounds) {
        lowest = std::min(lowest, contrast(color, background));
    }
    return lowest;
}

}  // namespace

// The 0.05 added to both sides keeps black from dividing by zero; dividing the larger by the
// smaller makes the order of a and b irrelevant, and white on black gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

QColor readable(const QColor& hue, std::initializer_list<QColor> backgrounds, double minimum) {
    if (backgrounds.size() == 0 || lowestContrast(hue, backgrounds) >= minimum) {
        return hue;
    }
    // Below this luminance a background contrasts more with white than with
    // black: text on it is made lighter.
    double total = 0;
    for (const QColor& background : backgrounds) {
        total += luminance(background);
    }
    // The decision uses the mean luminance of all backgrounds: a window of 0.9 and a list of 0.1
    // average 0.5, so the colour is darkened.
    const bool lighten = total / static_cast<double>(backgrounds.size()) < 0.179;
    const QColor hsl = hue.toHsl();
    QColor best = hue;
    double bestContrast = lowestContrast(hue, backgrounds);
    // Lightness moves in steps of 0.01; once clamped at 0 or 1, later steps repeat the same
    // candidate. The first candidate that reaches the minimum is returned at once.
    for (int step = 1; step <= 100; ++step) {
        const double lightness =
            std::clamp(hsl.lightnessF() + (lighten ? step : -step) / 100.0, 0.0, 1.0);
        const QColor candidate =
            QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).toRgb();
        const double reached = lowestContrast(candidate, backgrounds);
        if (reached > bestContrast) {
            best = candidate;
            bestContrast = reached;
        }
        if (reached >= minimum) {
            return candidate;
        }
    }
    // No step reached the minimum: the candidate with the best contrast seen, or the untouched hue
    // when none improved on it.
    return best;
}

QColor problem(const QPalette& palette) {
    return readable(QColor(0xD7, 0x26, 0x1E),
                    {palette.color(QPalette::Window), palette.color(QPalette::Base)},
                    kTextContrast);
}

QColor warning(const QPalette& palette) {
    return readable(QColor(0xE6, 0x7E, 0x00),
                    {palette.color(QPalette::Window), palette.color(QPalette::Base)},
                    kTextContrast);
}

// Starting from the list background itself, whose contrast with itself is 1, so the search always
// runs and yields a shade of it.
QColor edge(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    return readable(base, {base, palette.color(QPalette::Window)}, kControlContrast);
}

QColor focusFrame(const QPalette& palette) {
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor base = palette.color(QPalette::Base);
    const QColor window = palette.color(QPalette::Window);
    // The highlight must clear 3:1 on both backgrounds; failing either falls back to the text
    // colour unchanged.
    if (contrast(highlight, base) >= kControlContrast &&
        contrast(highlight, window) >= kControlContrast) {
        return highlight;
    }
    return palette.color(QPalette::Text);
}

}  // namespace tessarine::UiColors
