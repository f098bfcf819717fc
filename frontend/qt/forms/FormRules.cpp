#include "FormRules.h"

#include <QBitmap>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>

// Q_INIT_RESOURCE must be used outside any namespace. The resources live in a
// static library, so nothing would keep their initialiser without this call.
static void initPictures() {
  Q_INIT_RESOURCE(sonafex);
}

namespace sonafex {
namespace {

constexpr char kOuterSizeProperty[] = "sonafexOuterSize";

// Corrects the client size once the frame is known. On X11 the window manager
// frames a window only when it maps it, so the frame shows up by the time the
// window is first exposed; until it has been seen, each show, move, resize
// and expose looks again.
class OuterSizeKeeper final : public QObject {
 public:
  explicit OuterSizeKeeper(QWidget* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (adjusted_) return false;
    switch (event->type()) {
      case QEvent::Show:
        if (!watchingWindow_ && form_->windowHandle() != nullptr) {
          form_->windowHandle()->installEventFilter(this);
          watchingWindow_ = true;
        }
        [[fallthrough]];
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Expose: {
        const QSize frame = form_->frameGeometry().size() - form_->geometry().size();
        if (!frame.isEmpty()) {
          adjusted_ = true;
          form_->resize(form_->property(kOuterSizeProperty).toSize() - frame);
        }
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* form_;
  bool watchingWindow_ = false;
  bool adjusted_ = false;
};

}  // namespace

QFont formFont() {
  static const bool hasMsSansSerif = QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"));
  // The text boxes show a control byte as its Unicode control picture
  // (U+2400 to U+2421), which neither face above carries. FreeSans
  // (fonts-freefont-ttf) has every one of them; it is named rather than left
  // to fontconfig's fallback, which picks whatever font happens to be
  // installed, or none, and draws an empty box.
  QFont font(QStringList{hasMsSansSerif ? QStringLiteral("MS Sans Serif") : QStringLiteral("DejaVu Sans"),
                         QStringLiteral("FreeSans")});
  font.setStyleHint(QFont::SansSerif);
  if (hasMsSansSerif) {
    font.setPointSize(8);
  } else {
    font.setPixelSize(11);
  }
  return font;
}

void applyFormRules(QWidget* form, QWidget* client, QPalette::ColorRole background, QSize outerSize) {
  form->setFont(formFont());
  form->setBackgroundRole(background);
  client->setBackgroundRole(background);
  client->setAutoFillBackground(true);
  form->setProperty(kOuterSizeProperty, outerSize);
  form->resize(outerSize);
  form->installEventFilter(new OuterSizeKeeper(form));
  fitClientToControls(client);
}

void fitClientToControls(QWidget* client) {
  QSize extent(0, 0);
  for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isHidden()) continue;
    extent = extent.expandedTo(QSize(control->geometry().right() + 1, control->geometry().bottom() + 1));
  }
  client->setMinimumSize(extent);
}

QPixmap picture(const QString& resourcePath) {
  static const bool initialised = (initPictures(), true);
  Q_UNUSED(initialised);
  return QPixmap(resourcePath);
}

QPixmap maskedPicture(const QString& resourcePath) {
  QPixmap pixmap = picture(resourcePath);
  pixmap.setMask(pixmap.createMaskFromColor(Qt::white, Qt::MaskInColor));
  return pixmap;
}

}  // namespace sonafex
