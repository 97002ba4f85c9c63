/*
 * Checks that a child view controller's top layout guide is worked out again on each window layout
 * pass as the child's view moves under or away from the status bar. A parent that can hide the
 * status bar fills a shown window. The child's view sits inside it and is moved either by its top
 * constraint or by setting its frame, and a 10×10 box is pinned to the bottom of the child's top
 * guide. Each step moves the child and flips the status bar if needed. It then lays out the window
 * and compares the child's y, the guide's frame and the box's y.
 */
#include "UIKitTestFixture.h"

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutDimension.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UILayoutGuide.h"

namespace {

// Parent whose status-bar hiding is a plain field, so a step can flip it and then request an
// appearance update.
class HidingScreen : public UIViewController {
public:
    bool prefersStatusBarHidden() const override { return hides; }
    bool hides = false;
};

// A full-window screen holding a child screen whose view is `childTop` points down, moved by a
// constraint or by hand, and a box in the child hung from the child's top layout guide.
struct ChildScreen {
    std::shared_ptr<HidingScreen> parent;
    std::shared_ptr<UIViewController> child;
    std::shared_ptr<UIView> box;
    std::shared_ptr<NSLayoutConstraint> childTop;
    bool constrained = true;

    // With a constraint only its constant changes, and the next layout pass applies it. Without
    // one, the frame is set directly, and the height shrinks so the bottom stays at 480.
    void moveChildTo(double top)
    {
        if (constrained)
            childTop->setConstant(top);
        else
            child->view()->setFrame(CGRectMake(0, top, 320, 480 - top));
    }
};

} // namespace

class LayoutGuideTest : public UIKitTest {
protected:
    // Follows the container order: addChildViewController, then adding the view, then
    // didMoveToParentViewController. The box hangs from the child's top layout guide, so the box's
    // y in the child equals the guide's height.
    ChildScreen makeScreen(bool constrained)
    {
        ChildScreen screen;
        screen.constrained = constrained;
        screen.parent = std::make_shared<HidingScreen>();
        screen.parent->init();
        window = showWindow(screen.parent);
        screen.child = std::make_shared<UIViewController>();
        screen.child->init();
        screen.parent->addChildViewController(screen.child);
        auto childView = screen.child->view();
        childView->setFrame(CGRectMake(0, 0, 320, 480));
        screen.parent->view()->addSubview(childView);
        screen.child->didMoveToParentViewController(screen.parent);
        if (constrained) {
            // Drops the autoresizing constraints so the four edge constraints alone place the
            // child's view. childTop is kept so moveChildTo can change its constant.
            childView->setTranslatesAutoresizingMaskIntoConstraints(false);
            screen.childTop = childView->topAnchor()->constraintEqualToAnchor(screen.parent->view()->topAnchor());
            NSLayoutConstraint::activateConstraints({screen.childTop, childView->leftAnchor()->constraintEqualToAnchor(screen.parent->view()->leftAnchor()),
                                                     childView->rightAnchor()->constraintEqualToAnchor(screen.parent->view()->rightAnchor()),
                                                     childView->bottomAnchor()->constraintEqualToAnchor(screen.parent->view()->bottomAnchor())});
        }
        screen.box = std::make_shared<UIView>();
        screen.box->init();
        screen.box->setTranslatesAutoresizingMaskIntoConstraints(false);
        childView->addSubview(screen.box);
        NSLayoutConstraint::activateConstraints({screen.box->topAnchor()->constraintEqualToAnchor(screen.child->topLayoutGuide()->bottomAnchor()),
                                                 screen.box->leftAnchor()->constraintEqualToAnchor(childView->leftAnchor()),
                                                 screen.box->widthAnchor()->constraintEqualToConstant(10),
                                                 screen.box->heightAnchor()->constraintEqualToConstant(10)});
        return screen;
    }

    std::shared_ptr<UIWindow> window;
};

TEST_F(LayoutGuideTest, TheTopGuideFollowsTheViewAtEveryLayoutPass)
{
    struct Step {
        const char* what;
        double childTop;
        bool statusBarHidden;
        double guide; // the child's top layout guide, and so the box's top in the child
    };
    // The guide is the part of the 20-point status bar that the child's top lies under. A top of 0
    // gives 20, a top of 10 gives 20 - 10 = 10, and a top of 200 or 300 gives 0. With the status
    // bar hidden it is 0.
    const Step steps[] = {
        {"at the top of the window, under the status bar", 0, false, 20},
        {"moved down below the status bar", 200, false, 0},
        {"moved back up under it", 0, false, 20},
        {"half under it", 10, false, 10},
        {"down again", 300, false, 0},
        {"at the top with the status bar hidden", 0, true, 0},
        {"the status bar shown again", 0, false, 20},
    };
    // Both ways of moving run the same steps on a new screen, so a guide that follows only
    // constraints, or only frames, fails one pass.
    for (bool constrained : {true, false}) {
        SCOPED_TRACE(constrained ? "moved by a constraint" : "moved by its frame");
        auto screen = makeScreen(constrained);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            screen.moveChildTo(step.childTop);
            // The flag changes, and an update is requested, only when a step's status-bar
            // visibility differs from the current one.
            if (screen.parent->hides != step.statusBarHidden) {
                screen.parent->hides = step.statusBarHidden;
                screen.parent->setNeedsStatusBarAppearanceUpdate();
            }
            window->layoutIfNeeded();
            EXPECT_EQ(screen.child->view()->frame().origin.y, step.childTop);
            // The guide spans the child's full width from its top, with only the height varying.
            EXPECT_EQ(screen.child->topLayoutGuide()->layoutFrame(), CGRectMake(0, 0, 320, step.guide));
            EXPECT_EQ(screen.box->frame().origin.y, step.guide);
        }
    }
}
