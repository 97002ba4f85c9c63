#pragma once
// The photo screens on their own, without the service: a photo session with three countries
// (DE with an ID card and a passport, AT, CH) whose documents need the front and back side,
// the library's bundle in English, and the camera screen opened for a slot above a screen of
// its own in a navigation stack, as the to-do list opens it.
#include <gtest/gtest.h>

#include "../Private/UIElements/Controls/ThemedUIKitTest.h"
#include "Foundation/JSONValue.h"
#include "Foundation/NSLocale.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "models/KVNIdentification.h"
#include "models/KVNPhoto.h"
#include "models/KVNPhotoIdentification.h"
#include "photo-ident/KVNCountrySelectionViewController.h"
#include "photo-ident/KVNPhotoViewController.h"
#include "photo-ident/KVNPhotoViewControllerDelegate.h"
#include "support/KvnTestBundle.h"

class PhotoIdentTest : public ThemedUIKitTest {
protected:
    void SetUp() override
    {
        ThemedUIKitTest::SetUp();
        bundle = std::make_unique<KvnTestBundle>();
        NSLocale::setPreferredLanguages({"en"});
        session = std::make_shared<KVNPhotoIdentification>();
        // Three countries in an order that is not the alphabet's.
        session->updateWithProcessStepsResponse(*JSONFromText<JSONValue>(R"({
            "identitydocument": {
                "alloweddocuments": [{"country": "DE", "documents": ["IDCARD", "PASSPORT"]},
                                     {"country": "AT", "documents": ["PASSPORT"]},
                                     {"country": "CH", "documents": ["IDCARD"]}],
                "images": ["IDFRONTSIDE", "IDBACKSIDE"]
            }
        })"));
        KVNIdentification::sharedIdentification()->setPhotoIdentification(session);
    }
    void TearDown() override
    {
        KVNIdentification::sharedIdentification()->setPhotoIdentification(nullptr);
        NSLocale::resetOverrides();
        bundle.reset();
        ThemedUIKitTest::TearDown();
    }

    std::shared_ptr<KVNCountrySelectionViewController> showCountryScreen()
    {
        auto screen = std::make_shared<KVNCountrySelectionViewController>();
        screen->init();
        auto navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(screen);
        window = showWindow(navigation);
        runFor(0.5);
        return screen;
    }

    // The camera screen for `slot`, pushed above a plain screen and shown in a window; the help
    // panel is still over the camera.
    std::shared_ptr<KVNPhotoViewController> showCamera(const std::shared_ptr<KVNPhoto>& slot,
                                                       const std::shared_ptr<KVNPhotoViewControllerDelegate>& delegate)
    {
        auto below = std::make_shared<UIViewController>();
        below->init();
        navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(below);
        window = showWindow(navigation);
        runFor(0.5);
        auto camera = std::make_shared<KVNPhotoViewController>();
        camera->init();
        camera->setPhoto(slot);
        camera->setDelegate(delegate);
        navigation->pushViewController_animated(camera, false);
        runFor(0.5);
        window->layoutIfNeeded();
        return camera;
    }

    static std::shared_ptr<UIImage> blankImage(CGSize size)
    {
        UIGraphicsBeginImageContextWithOptions(size, true, 1.0);
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    }

    std::unique_ptr<KvnTestBundle> bundle;
    std::shared_ptr<KVNPhotoIdentification> session;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
};

class RecordingPhotoDelegate : public KVNPhotoViewControllerDelegate {
public:
    void photoViewController_didCreateImageForPhoto(const std::shared_ptr<KVNPhotoViewController>&,
                                                    const std::shared_ptr<KVNPhoto>&) override
    {
        ++created;
    }
    void photoViewController_didDeleteImageForPhoto(const std::shared_ptr<KVNPhotoViewController>&,
                                                    const std::shared_ptr<KVNPhoto>&) override
    {
        ++deleted;
    }
    int created = 0;
    int deleted = 0;
};

