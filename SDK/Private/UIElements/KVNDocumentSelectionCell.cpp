/*
 * Builds the table cell for picking a document: a 70-point image box on the left and a title with
 * a wrapping subtitle on its right. The static height method repeats the same layout constants.
 * updateWithDocument sets the texts and the document picture at once. It then takes the picture's
 * blurred background from a cache shared by all cells, keyed by image name, or blurs the picture
 * on a global queue and posts the result back to the main queue. m_pendingImageName names the
 * picture the cell still waits for, so a result for an earlier document is dropped. setup and
 * update run on the main thread only.
 */
#include "Private/UIElements/KVNDocumentSelectionCell.h"

#include <algorithm>

#include "Foundation/BindToMainQueue.h"
#include "Foundation/Dispatch.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSCache.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/Extensions/UIImage+KVNExtensions.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLog.h"
#include "Private/UIElements/CellSelectionBackground.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNMediumLabel.h"
#include "Private/UIElements/TextHeight.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "public/KavoniAppearance.h"

namespace {

constexpr CGFloat kImageSide = 70;
constexpr CGFloat kImageLeft = 15;
constexpr CGFloat kImageToText = 15;
constexpr CGFloat kTextRight = 5;
constexpr CGFloat kTitleTop = 10;
constexpr CGFloat kTitleToSubtitle = 4;
constexpr CGFloat kBottom = 10;
constexpr CGFloat kMinimumHeight = 74;
// This is a count limit of the NSCache, so at most this many blurred backgrounds are kept; an
// evicted one is simply blurred again.
constexpr size_t kCachedBackgrounds = 5;

using BackgroundCache = NSCache<UIImage>;

const std::shared_ptr<BackgroundCache>& backgroundCache()
{
    // The cache is a function-local static, built once on the first call; C++ makes that first
    // initialisation thread-safe.
    static const std::shared_ptr<BackgroundCache> cache = [] {
        auto made = std::make_shared<BackgroundCache>();
        made->setCountLimit(kCachedBackgrounds);
        return made;
    }();
    return cache;
}

// The text column is what remains after the image and its margins. For example, a 320-point
// content width gives 320 - 15 - 70 - 15 - 5 = 215.
CGFloat textWidthFor(CGFloat contentWidth) { return contentWidth - kImageLeft - kImageSide - kImageToText - kTextRight; }

std::shared_ptr<UIImageView> makeImageView()
{
    auto view = std::make_shared<UIImageView>();
    view->init();
    view->setContentMode(UIViewContentModeCenter);
    view->setClipsToBounds(true);
    return view;
}

} // namespace

void KVNDocumentSelectionCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
{
    UITableViewCell::initWithStyle_reuseIdentifier(style, std::move(reuseIdentifier));
    setup();
}

void KVNDocumentSelectionCell::setup()
{
    KVN_ASSERT_MAIN_THREAD();
    backgroundCache();
    auto appearance = KavoniAppearance::sharedAppearance();
    auto content = contentView();

    setSelectedBackgroundView(kvn::brandSelectionBackground());

    m_backgroundImageView = makeImageView();
    content->addSubview(m_backgroundImageView);
    Layout::ConstraintMaker::make(m_backgroundImageView, [&](Layout::ConstraintMaker& make) {
        make.width().height().equalTo(kImageSide);
        make.left().equalTo(content).offset(kImageLeft);
        make.top().equalTo(content);
    });
    // The foreground is added after the background and shares its edges, so the document picture
    // is drawn over its own blur.
    m_foregroundImageView = makeImageView();
    content->addSubview(m_foregroundImageView);
    Layout::ConstraintMaker::make(m_foregroundImageView,
                                  [&](Layout::ConstraintMaker& make) { make.edges().equalTo(m_backgroundImageView); });

    m_titleLabel = std::make_shared<KVNMediumLabel>();
    m_titleLabel->init();
    m_titleLabel->setFontSize(16);
    m_titleLabel->setTextColor(appearance->primaryBrandColor());
    content->addSubview(m_titleLabel);
    Layout::ConstraintMaker::make(m_titleLabel, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_backgroundImageView->rightAnchor()).offset(kImageToText);
        make.top().equalTo(content).offset(kTitleTop);
        make.right().equalTo(content).offset(-kTextRight);
    });

    m_subtitleLabel = std::make_shared<KVNLabel>();
    m_subtitleLabel->init();
    m_subtitleLabel->setFont(KVNExtensions::regularFontOfSize(13));
    m_subtitleLabel->setTextColor(UIColor::lightGrayColor());
    // With zero lines the subtitle wraps to as many lines as it needs, which is why the height
    // method measures it.
    m_subtitleLabel->setNumberOfLines(0);
    content->addSubview(m_subtitleLabel);
    Layout::ConstraintMaker::make(m_subtitleLabel, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(m_titleLabel);
        make.top().equalTo(m_titleLabel->bottomAnchor()).offset(kTitleToSubtitle);
    });

    setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
}

void KVNDocumentSelectionCell::updateWithDocument(const std::shared_ptr<KVNDocument>& document)
{
    KVN_ASSERT_MAIN_THREAD();
    // A null document leaves whatever the cell showed before.
    if (!document)
        return;
    const std::string imageName = document->documentImageName();
    m_titleLabel->setText(document->localizedTitle());
    m_subtitleLabel->setText(document->localizedSubtitle());
    auto foreground = KVNImageProvider::imageNamed(imageName);
    m_foregroundImageView->setImage(foreground);
    // A picture larger than the box (the library draws its own at 240 x 150) is brought down to
    // fit it whole: at its own size only its middle would show, the passport cut at its foot.
    const bool fits = !foreground || (foreground->size().width <= kImageSide && foreground->size().height <= kImageSide);
    m_foregroundImageView->setContentMode(fits ? UIViewContentModeCenter : UIViewContentModeScaleAspectFit);

    // On a cache hit, clearing the pending name makes showBlurredBackground drop any blur still
    // running for an earlier document.
    if (auto cached = backgroundCache()->objectForKey(imageName)) {
        m_pendingImageName.reset();
        m_backgroundImageView->setImage(cached);
        return;
    }
    // The old blur is cleared so a reused cell does not show the previous document's background
    // while the new one is made.
    m_backgroundImageView->setImage(nullptr);
    m_pendingImageName = imageName;
    auto country = document->country();
    // The locale and the type are used only for the log line when the blur fails.
    const std::string locale = country ? country->locale() : std::string();
    const long type = document->type();
    // The screen scale is read here on the main thread and handed to the worker.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    std::weak_ptr<KVNDocumentSelectionCell> weakCell = std::static_pointer_cast<KVNDocumentSelectionCell>(shared_from_this());
    // The worker takes the cache along rather than reaching for it: the user may leave the app
    // while a blur runs, and the static would be gone by the time it ends.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [=, cache = backgroundCache()] {
        // The picture is resized so its smaller side is 70 points at the screen's scale (enlarged
        // if it is smaller), then blurred with the light effect.
        auto blurred = KVNExtensions::applyLightEffect(
            KVNExtensions::resizedImageWithMinDimension_allowUpScale_withScale(foreground, kImageSide, true, scale));
        // The cache takes the blur even when the row has gone meanwhile: the next row of the
        // same document must not blur again.
        kvn::postToMainQueue(cache, [=](BackgroundCache& kept) {
            // A failed blur is not cached, so the next update for the same name tries again. The
            // cell is still told, and it clears its pending state.
            if (blurred)
                kept.setObject_forKey(blurred, imageName);
            else
                KVNLogLocated(__FILE__, __LINE__, "Document image missing for country: %@ and document type: %zd", locale, type);
            // The cell is held only weakly, so the worker and the posted block never keep a cell
            // alive.
            kvn::postToMainQueue(weakCell, [=](KVNDocumentSelectionCell& cell) { cell.showBlurredBackground(imageName, blurred); });
        });
    });
}

void KVNDocumentSelectionCell::showBlurredBackground(const std::string& imageName, const std::shared_ptr<UIImage>& blurred)
{
    // This drops stale results. Say a cell waits for A and is reused for B: when A's blur arrives,
    // the pending name is B, so nothing is shown. After prepareForReuse the pending name is empty,
    // so every late result is dropped.
    if (m_pendingImageName != imageName)
        return;
    m_pendingImageName.reset();
    m_backgroundImageView->setImage(blurred);
}

void KVNDocumentSelectionCell::prepareForReuse()
{
    UITableViewCell::prepareForReuse();
    m_pendingImageName.reset();
}

void KVNDocumentSelectionCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    // The subtitle wraps at the width the height method measures at; its own frame still
    // holds the previous width at this point.
    if (kvn::wrapAtWidth({m_titleLabel, m_subtitleLabel}, textWidthFor(contentView()->bounds().size.width))) {
        contentView()->setNeedsLayout();
        setNeedsLayout();
    }
}

std::shared_ptr<UIImage> KVNDocumentSelectionCell::cachedBackgroundForImageName(const std::string& imageName)
{
    return backgroundCache()->objectForKey(imageName);
}

CGFloat KVNDocumentSelectionCell::expectedHeightWithTitle_content_accessoryType_cellWidth(const std::string& title,
                                                                                          const std::string& content,
                                                                                          UITableViewCellAccessoryType accessoryType,
                                                                                          CGFloat cellWidth)
{
    // The accessory's width comes off the cell width before the image and margins do, matching the
    // narrower content view that the accessory leaves.
    const CGFloat width = textWidthFor(cellWidth - UITableViewCell::accessoryWidthForType(accessoryType));
    const float height = float(kvn::textHeight(title, KVNExtensions::mediumFontOfSize(16), width) + kTitleTop + kTitleToSubtitle +
                               kvn::textHeight(content, KVNExtensions::regularFontOfSize(13), width) + kBottom);
    // The image box alone is 70 tall, so short texts still get 74. For example, a title of 19 and
    // a subtitle of 16 give 19 + 10 + 4 + 16 + 10 = 59, which is raised to 74.
    return std::max(height, float(kMinimumHeight));
}
