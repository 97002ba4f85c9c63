// What one stroke segment on the signature pad costs to show: a finger's move (one segment
// stroked into the pad's bitmap) and the pad drawn again at 375 x 200 points, at scale 2 (our
// screen's) and 3, over its hatched ground. At scale 3 a kept drawing is redrawn whole when
// marked (its image sampling would not match in part), so there the two should be alike. Two pads in the same run:
//   kept   the pad as it is: it marks only the segment's part, the rest of its drawing is kept
//   whole  the same pad drawing all of itself for every picture (as every view did before)
// and the pad alone (canvas view only, without the hatching that is drawn every time).
// Medians in ms per segment over a zigzag of `segments` moves, `runs` times.
// Usage: signature_bench [runs] [segments]. Main thread only, on the manual clock.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "Foundation/RunLoopClock.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvas.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvasContainer.h"
#include "UIKit/Automation/Finger.h"
#include "UIKit/UIApplicationMain.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pad as every view drew before its drawing was kept.
class WholeCanvas : public KVNCanvas {
protected:
    bool keepsDrawnContent() const override { return false; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Pad {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> drawn; // what is drawn for each segment
};

template <class Canvas>
Pad makePad(bool withGround)
{
    auto window = std::make_shared<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 375, 200));
    auto ground = std::make_shared<KVNCanvasContainer>();
    ground->initWithFrame(window->bounds());
    auto canvas = std::make_shared<Canvas>();
    canvas->initWithFrame(ground->bounds());
    ground->addSubview(canvas);
    window->addSubview(ground);
    window->makeKeyAndVisible();
    return {window, withGround ? std::shared_ptr<UIView>(ground) : std::shared_ptr<UIView>(canvas)};
}

CGFloat g_scale = 2;

void draw(const Pad& pad)
{
    const auto bounds = pad.drawn->bounds();
    UIGraphicsBeginImageContextWithOptions(bounds.size, true, g_scale);
    pad.drawn->drawViewHierarchyInRect_afterScreenUpdates(bounds, false);
    UIGraphicsEndImageContext();
}

// Milliseconds per segment: a move, then the picture.
template <class Canvas>
std::vector<double> measure(bool withGround, int runs, int segments)
{
    std::vector<double> perSegment;
    for (int run = 0; run < runs; ++run) {
        auto pad = makePad<Canvas>(withGround);
        draw(pad);
        Automation::Finger finger(pad.window);
        finger.down(CGPointMake(20, 100));
        for (int i = 1; i <= segments; ++i) {
            // A zigzag across the pad, about 12 points a move, as a finger signs.
            CGPoint to = CGPointMake(20 + (i * 12) % 335, 100 + ((i / 4) % 2 ? -30 : 30) * ((i % 4) / 3.0));
            auto start = Clock::now();
            finger.moveTo(to);
            draw(pad);
            perSegment.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        finger.up();
    }
    return perSegment;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int segments = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100;
    kvn::keepFreedMemory(); // as the app does
    NSRunLoop::mainRunLoop()->setClock(std::make_shared<ManualClock>());
    std::printf("Signature pad 375 x 200 points; medians of %d x %d segments, ms per segment.\n\n", runs, segments);
    std::printf("| scale | drawn for each segment | whole | kept |\n|---:|---|---:|---:|\n");
    for (CGFloat scale : {2.0, 3.0}) {
        g_scale = scale;
        UIScreen::mainScreen()->setScale(scale);
        std::printf("| %.0f | pad on its hatched ground | %.2f | %.2f |\n", scale, median(measure<WholeCanvas>(true, runs, segments)),
                    median(measure<KVNCanvas>(true, runs, segments)));
        std::printf("| %.0f | pad alone | %.2f | %.2f |\n", scale, median(measure<WholeCanvas>(false, runs, segments)),
                    median(measure<KVNCanvas>(false, runs, segments)));
    }
    return 0;
}
