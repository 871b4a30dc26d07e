#include "window/MainWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "form/DateTyping.h"
#include "window/Dialogs.h"

namespace conferez {
namespace {

// The face the layout was drawn for (Tahoma at 13 pixels). Where it is missing, a face of about
// the same width at a size that keeps every caption inside its column; the date picker, whose
// drop-down button leaves little room, may need a pixel less to show the whole year.
struct WindowFont {
    QFont font;
    int datePixelSize;
};

struct Face {
    const char* family;
    int pixelSize, datePixelSize;
};
constexpr Face kFaces[] = {{form::kFontFamily, form::kFontPixelSize, form::kFontPixelSize},
                           {"Liberation Sans", 13, 12},
                           {"DejaVu Sans Condensed", 13, 12},
                           {"DejaVu Sans", 12, 11}};

WindowFont windowFont() {
    const QStringList installed = QFontDatabase::families();
    for (const Face& face : kFaces) {
        if (installed.contains(QString::fromLatin1(face.family), Qt::CaseInsensitive)) {
            QFont font(QString::fromLatin1(face.family));
            font.setPixelSize(face.pixelSize);
            return {font, face.datePixelSize};
        }
    }
    QFont font;
    font.setPixelSize(12);
    return {font, 11};
}

// A date picker that Tab leaves, like every other control, instead of walking through the day,
// month and year (the arrow keys still do that). The date is typed as form::DateTyping reads it,
// whatever separator comes between its fields (the picker's own typing takes a separator for a
// step to the next control), and a date pasted whole lands in it.
class DatePicker : public QDateEdit {
  public:
    using QDateEdit::QDateEdit;

  protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    void focusInEvent(QFocusEvent* event) override {
        typing_.restart();
        QDateEdit::focusInEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Paste)) {
            typing_.restart();
            const std::optional<CalendarDate> pasted =
                form::typedDate(QGuiApplication::clipboard()->text().toStdString());
            if (pasted)
                show(*pasted);
            event->accept();
            return;
        }
        const QString text = event->text();
        const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
        if (plain && text.size() == 1) {
            const QDate now = date();
            if (const std::optional<CalendarDate> typed =
                    typing_.type(text.at(0).unicode(), {now.year(), now.month(), now.day()})) {
                show(*typed);
                setCurrentSectionIndex(int(typing_.field()));
                event->accept();
                return;
            }
        } else {
            typing_.restart();
        }
        QDateEdit::keyPressEvent(event);
    }

  private:
    void show(const CalendarDate& d) { setDate(QDate(d.year, d.month, d.day)); }

    form::DateTyping typing_;
};

// Room the list's arrow takes at the serial number edit's right end, beside its text.
constexpr int kListArrowRoom = 26;

QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString fromTable(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QRect rectOf(const form::Geometry& g) {
    return {g.x, g.y, g.width, g.height};
}

}  // namespace

QStringList windowFaces() {
    QStringList faces;
    for (const Face& face : kFaces) faces << QString::fromLatin1(face.family);
    return faces;
}

MainWindow::MainWindow(const std::string& defaultPassword, MessageBoxes* boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      form::FormWindow(&desktopOpener_),
      ownBoxes_(boxes ? nullptr : std::make_unique<QtMessageBoxes>()),
      boxes_(boxes ? boxes : ownBoxes_.get()) {
    setObjectName(QString::fromLatin1(form::kObjectName));
    setWindowTitle(QString::fromUtf8(form::kTitle));
    const WindowFont fonts = windowFont();
    setFont(fonts.font);
    setFixedSize(form::kClientWidth, form::kClientHeight);
    move(0, 0);

    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        const form::Control& c = form::kControls[i];
        QWidget* parent = c.parent ? findChild<QWidget*>(QString::fromLatin1(c.parent))
                                   : static_cast<QWidget*>(this);
        controls_[i] = makeControl(c, parent);
    }
    QFont dateFont = fonts.font;
    dateFont.setPixelSize(fonts.datePixelSize);
    control<QDateEdit>(form::Role::Date)->setFont(dateFont);
    chainTabOrder();
    offerPrinters(control<QLineEdit>(form::Role::Serial));
    fitSerialFont(control<QLineEdit>(form::Role::Serial));
    stopOnEscape();
    control<QPushButton>(form::Role::Filtrar)->setFocus(Qt::OtherFocusReason);

    waitLimit_ = new QTimer(this);
    waitLimit_->setSingleShot(true);
    showInitialInputs(defaultPassword);
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        const form::Role role = form::kControls[i].role;
        if (form::kControls[i].kind == form::Kind::Button)
            connect(static_cast<QPushButton*>(controls_[i]), &QPushButton::clicked, this,
                    [this, role] { clicked(role); });
    }
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makeControl(const form::Control& control, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (control.kind) {
        case form::Kind::Panel: {
            auto* panel = new QFrame(parent);
            panel->setFrameShape(QFrame::StyledPanel);
            panel->setFrameShadow(QFrame::Raised);
            widget = panel;
            break;
        }
        case form::Kind::Edit:
            return makeEdit(control, parent);
        case form::Kind::DatePicker: {
            auto* picker = new DatePicker(parent);
            picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            picker->setCalendarPopup(true);
            picker->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
            widget = picker;
            break;
        }
        case form::Kind::RadioGroup:
            widget = new QGroupBox(fromTable(control.caption), parent);
            break;
        case form::Kind::RadioItem:
            widget = new QRadioButton(fromTable(control.caption), parent);
            break;
        case form::Kind::CheckBox:
            widget = new QCheckBox(fromTable(control.caption), parent);
            break;
        case form::Kind::Button:
            widget = new QPushButton(fromTable(control.caption), parent);
            break;
        case form::Kind::DifferenceLabel:
            return makeDifferenceLabel(control);
        case form::Kind::Label:
        case form::Kind::ProgressLine: {
            auto* label = new QLabel(fromTable(control.caption), parent);
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
    }
    widget->setObjectName(QString::fromLatin1(control.objectName));
    widget->setGeometry(rectOf(control.geometry));
    widget->setEnabled(form::enabledAtStart(control));
    if (!form::shownAtStart(control.role))
        widget->hide();
    if (control.hint)
        widget->setToolTip(fromTable(control.hint));
    return widget;
}

// An edit and its caption right above it, as wide as the edit.
QLineEdit* MainWindow::makeEdit(const form::Control& control, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(control.objectName));
    edit->setGeometry(rectOf(control.geometry));
    if (control.role == form::Role::Password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(
            QStringLiteral("lineedit-password-character: %1;").arg(int(form::kPasswordCharacter)));
    }
    if (!control.caption)
        return edit;
    auto* label = new QLabel(fromTable(control.caption), parent);
    label->setObjectName(QString::fromLatin1(control.objectName) +
                         QString::fromLatin1(form::kCaptionSuffix));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rectOf(form::captionGeometry(control.geometry)));
    label->setBuddy(edit);
    if (control.align == form::Align::Right) {
        // Amounts read right to left: numbers and their captions line up on the right edge.
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    return edit;
}

QLabel* MainWindow::makeDifferenceLabel(const form::Control& control) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(control.objectName));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(rectOf(control.geometry));
    setDifferenceCaption(label, QString::fromLatin1(form::kInitialDifference));
    return label;
}

// The serial number edit stays an edit that takes typing; the printers the database knows come as
// a completion of what is typed (anywhere in the number) and, from the arrow at its right end, as
// the whole list. Picking one gives the controller its printer.
void MainWindow::offerPrinters(QLineEdit* serial) {
    printers_ = new QStringListModel(this);
    printerCompleter_ = new QCompleter(printers_, this);
    printerCompleter_->setObjectName(QStringLiteral("cmpNumero"));
    printerCompleter_->setCaseSensitivity(Qt::CaseInsensitive);
    printerCompleter_->setFilterMode(Qt::MatchContains);
    printerCompleter_->setCompletionMode(QCompleter::PopupCompletion);
    printerCompleter_->setMaxVisibleItems(form::kPrinterListRows);
    serial->setCompleter(printerCompleter_);
    printerCompleter_->popup()->setFont(font());  // the list reads as the form does
    QAction* list =
        serial->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    list->setObjectName(QStringLiteral("actImpressoras"));
    list->setToolTip(QString::fromUtf8(form::kPrinterListHint));
    connect(list, &QAction::triggered, this, [this] {
        printerCompleter_->setCompletionPrefix(QString());
        printerCompleter_->complete();
    });
    connect(printerCompleter_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& picked) { controller().pickPrinter(picked.toStdString()); });
}

// A whole serial number fits beside the list's arrow: the edit's face a pixel smaller at a time
// where the window's is too wide for it.
void MainWindow::fitSerialFont(QLineEdit* serial) {
    QStyleOptionFrame frame;
    frame.initFrom(serial);
    frame.rect = serial->rect();
    frame.lineWidth = serial->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, serial);
    const int room =
        serial->style()->subElementRect(QStyle::SE_LineEditContents, &frame, serial).width() -
        kListArrowRoom;
    QFont font = serial->font();
    const QString wide = QString::fromLatin1(form::kWideSerial);
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(wide) > room)
        font.setPixelSize(font.pixelSize() - 1);
    serial->setFont(font);
}

// Esc asks a long step to stop before its next day, as "Parar" does.
void MainWindow::stopOnEscape() {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { askToStop(); });
}

void MainWindow::chainTabOrder() {
    QWidget* previous = nullptr;
    for (const form::Control* c : form::tabOrder()) {
        QWidget* widget = controls_[c - form::kControls.data()];
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// The size is fixed: a request to maximise or fill the screen (from a window manager that does
// not honour the fixed size) is turned back into the normal state.
void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    constexpr Qt::WindowStates kLarger = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kLarger)) {
        setWindowState(windowState() & ~kLarger);
        resize(form::kClientWidth, form::kClientHeight);
    }
}

// While a long step runs the window stays: closing it asks the step to stop, as "Parar" does.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (askToStop()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// A difference label sizes itself to its text and keeps its right edge under the right edge of
// its amount edit, so a long difference grows to the left instead of being cut.
void MainWindow::setDifferenceCaption(QLabel* label, const QString& caption) {
    const int right = label->geometry().right();
    const int width =
        std::max(form::kDifferenceMinimumWidth, label->fontMetrics().horizontalAdvance(caption));
    label->setText(caption);
    label->setGeometry(right - width + 1, label->y(), width, label->height());
}

// The override cursor of the whole application, from a click until its step ends or its first
// box opens.
void MainWindow::setWaitCursor(bool shown) {
    if (shown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::showDetails(const reports::DetailsTable& table) {
    DetailsDialog dialog(table, this);
    boxes_->showDialog(dialog);
}

form::UndoAnswer MainWindow::confirmUndo(const form::UndoQuestion& question) {
    UndoDialog dialog(question, this);
    switch (boxes_->showDialog(dialog)) {
        case QDialog::Accepted:
            return form::UndoAnswer::Undo;
        case UndoDialog::kTheDayOnly:
            return form::UndoAnswer::TheDayOnly;
        default:
            return form::UndoAnswer::Cancel;
    }
}

void MainWindow::showError(const std::string& text) {
    boxes_->error(this, kProgramName, fromStd(text));
}

void MainWindow::showMessage(const std::string& message) {
    boxes_->information(this, kProgramName, fromStd(message));
}

// The list as wide as its widest serial number (with room for its scroll bar), never cut.
void MainWindow::showPrinters(const std::vector<std::string>& serials) {
    QStringList list;
    list.reserve(qsizetype(serials.size()));
    QAbstractItemView* popup = printerCompleter_->popup();
    const QFontMetrics metrics(popup->font());
    int widest = metrics.horizontalAdvance(QString::fromLatin1(form::kWideSerial));
    for (const std::string& serial : serials) {
        list << fromStd(serial);
        widest = std::max(widest, metrics.horizontalAdvance(list.back()));
    }
    printers_->setStringList(list);
    popup->setTextElideMode(Qt::ElideNone);
    popup->setMinimumWidth(widest + popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                           4 * popup->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16);
}

bool MainWindow::confirmMonthCorrection(const std::string& question,
                                        const std::vector<form::MonthCorrectionRow>& rows) {
    MonthCorrectionDialog dialog(fromStd(question), rows, this);
    return boxes_->showDialog(dialog) == QDialog::Accepted;
}

void MainWindow::showMonthResult(const std::string& summary, const MonthCorrectionResult& result) {
    MonthResultDialog dialog(fromStd(summary), result, this);
    boxes_->showDialog(dialog);
}

form::MonthChoice MainWindow::showMonth(const form::MonthView& view, bool) {
    MonthDialog dialog(view, this);
    if (boxes_->showDialog(dialog) != QDialog::Accepted)
        return {form::MonthChoice::Close};
    return dialog.choice();
}

std::string MainWindow::controlText(std::size_t row) const {
    return static_cast<QLineEdit*>(controls_[row])->text().toStdString();
}

std::optional<CalendarDate> MainWindow::controlDate(std::size_t row) const {
    const QDate d = static_cast<QDateEdit*>(controls_[row])->date();
    return CalendarDate{d.year(), d.month(), d.day()};
}

bool MainWindow::isControlChecked(std::size_t row) const {
    return static_cast<QAbstractButton*>(controls_[row])->isChecked();
}

void MainWindow::setControlText(std::size_t row, const std::string& text) {
    const QString t = fromStd(text);
    switch (form::kControls[row].kind) {
        case form::Kind::DifferenceLabel:
            setDifferenceCaption(static_cast<QLabel*>(controls_[row]), t);
            break;
        case form::Kind::ProgressLine: {
            // Cut to the line's width; the whole text as its hint.
            auto* line = static_cast<QLabel*>(controls_[row]);
            line->setText(line->fontMetrics().elidedText(t, Qt::ElideRight, line->width()));
            line->setToolTip(t);
            break;
        }
        case form::Kind::RadioGroup:
            static_cast<QGroupBox*>(controls_[row])->setTitle(t);
            break;
        default:
            static_cast<QLineEdit*>(controls_[row])->setText(t);
            break;
    }
}

void MainWindow::setControlDate(std::size_t row, const CalendarDate& date) {
    static_cast<QDateEdit*>(controls_[row])->setDate(QDate(date.year, date.month, date.day));
}

void MainWindow::checkControl(std::size_t row, bool checked) {
    static_cast<QAbstractButton*>(controls_[row])->setChecked(checked);
}

void MainWindow::setControlColour(std::size_t row, Rgb colour) {
    QPalette palette = controls_[row]->palette();
    palette.setColor(QPalette::Text, QColor(colour.red, colour.green, colour.blue));
    controls_[row]->setPalette(palette);
}

void MainWindow::setControlHint(std::size_t row, const std::string& hint) {
    controls_[row]->setToolTip(fromStd(hint));
}

void MainWindow::enableControl(std::size_t row, bool enabled) {
    controls_[row]->setEnabled(enabled);
}

void MainWindow::showControl(std::size_t row, bool shown) {
    controls_[row]->setVisible(shown);
}

void MainWindow::focusControl(std::size_t row) {
    controls_[row]->setFocus(Qt::OtherFocusReason);
}

void MainWindow::handlePendingEvents() {
    QCoreApplication::processEvents();
}

// Until an event comes: one of the window's, the step's call (wake), or the limit's timer.
void MainWindow::waitForWindowEvents(int milliseconds) {
    waitLimit_->start(milliseconds);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void MainWindow::wake() {
    QMetaObject::invokeMethod(
        this, [] {}, Qt::QueuedConnection);
}

}  // namespace conferez
