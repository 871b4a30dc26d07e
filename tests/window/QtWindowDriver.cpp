/*
 * Drives a MainWindow inside the test's own process: widgets are found by object name, clicked or
 * filled, and read back as UTF-8. The window is given Boxes for its message boxes, so nothing
 * waits for a person: each box is recorded in the driver's list, and a dialog is also handed to
 * onDialog, wrapped in a QtOpenDialog. A timer owned by the window runs a test's tick while the
 * event loop turns. Lookups of controls, grids and named buttons throw when nothing matches, so a
 * renamed widget stops the test instead of reading as empty.
 */
#include "QtWindowDriver.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCompleter>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "window/Dialogs.h"

namespace conferez::test {
namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

// Makes the build directory with any missing parents first, as saving a picture creates no
// folders. The name "main" gives main.png in there.
QString pictureFile(const std::string& name) {
    QDir().mkpath(QStringLiteral(CONFEREZ_BUILD_DIR));
    return QStringLiteral(CONFEREZ_BUILD_DIR "/") + fromStd(name) + QStringLiteral(".png");
}

// A dialog of the window as the operator reads it: its widgets found by their object names.
class QtOpenDialog : public scenarios::OpenDialog {
  public:
    explicit QtOpenDialog(QDialog& dialog) : dialog_(dialog) {}

    std::string name() const override { return toStd(dialog_.objectName()); }
    std::string title() const override { return toStd(dialog_.windowTitle()); }
    std::vector<std::string> labels() const override {
        std::vector<std::string> texts;
        for (const QLabel* label : dialog_.findChildren<QLabel*>()) {
            // Only labels without an object name are listed; the named ones are read one by one
            // through text().
            if (label->objectName().isEmpty())
                texts.push_back(toStd(label->text()));
        }
        return texts;
    }
    bool has(std::string_view control) const override {
        return dialog_.findChild<QWidget*>(fromStd(control)) != nullptr;
    }
    // Empty for an unknown name as well as for a widget that is neither label nor button; has()
    // tells whether the control exists.
    std::string text(std::string_view control) const override {
        QWidget* widget = dialog_.findChild<QWidget*>(fromStd(control));
        if (auto* label = qobject_cast<QLabel*>(widget))
            return toStd(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return toStd(button->text());
        return {};
    }
    std::vector<std::string> buttons() const override {
        std::vector<std::string> captions;
        for (const QPushButton* b : dialog_.findChildren<QPushButton*>())
            captions.push_back(toStd(b->text()));
        return captions;
    }
    // Copies the whole table as text. A missing header or cell item becomes an empty string, so
    // that indexes still match the table's columns. A row counts as highlighted by the background
    // of its first cell alone.
    scenarios::GridShown grid(std::string_view name) const override {
        const QTableWidget& table = gridNamed(name);
        scenarios::GridShown shown;
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem* title = table.horizontalHeaderItem(c);
            shown.titles.push_back(title ? toStd(title->text()) : std::string());
            shown.titleHints.push_back(title ? toStd(title->toolTip()) : std::string());
        }
        for (int r = 0; r < table.rowCount(); ++r) {
            std::vector<std::string> cells;
            for (int c = 0; c < table.columnCount(); ++c)
                cells.push_back(table.item(r, c) ? toStd(table.item(r, c)->text()) : std::string());
            shown.rows.push_back(std::move(cells));
            shown.highlighted.push_back(
                table.item(r, 0) && table.item(r, 0)->background().color() == highlightColour());
        }
        return shown;
    }
    std::string cellHint(std::string_view grid, int row, int column) const override {
        return toStd(cell(grid, row, column).toolTip());
    }
    std::string cellColour(std::string_view grid, int row, int column) const override {
        return toStd(cell(grid, row, column).background().color().name());
    }
    // True only if the whole column fits in the viewport without scrolling. In a viewport 400
    // wide, a column at 350 that is 60 wide ends at 410 and is not in sight. The dialog has to be
    // shown first, as positions mean little before layout.
    bool columnInSight(std::string_view grid, int column) override {
        showIt();
        const QTableWidget& table = gridNamed(grid);
        const int left = table.columnViewportPosition(column);
        return left >= 0 && left + table.columnWidth(column) <= table.viewport()->width();
    }
    void clickColumnTitle(std::string_view grid, int column) override {
        showIt();
        // The click goes to the header's viewport, which is where a scroll area takes its mouse
        // events. A section at 120 that is 80 wide is hit at x = 160. Nothing is scrolled here,
        // unlike in clickCell.
        QHeaderView* header = gridNamed(grid).horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                   header->height() / 2));
    }
    void clickCell(std::string_view grid, int row, int column) override {
        showIt();
        QTableWidget& table = gridNamed(grid);
        QTableWidgetItem* item = table.item(row, column);
        if (!item)
            throw std::runtime_error("no cell " + std::to_string(row) + ", " +
                                     std::to_string(column));
        // Scrolling comes before the rectangle is asked for: visualItemRect is in viewport
        // coordinates, which the scrolling changes.
        table.scrollToItem(item);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualItemRect(item).center());
    }
    // Works on a dialog that was never shown, as click() needs no mouse position. A disabled
    // button ignores it.
    void click(std::string_view button) override {
        auto* b = dialog_.findChild<QPushButton*>(fromStd(button));
        if (!b)
            throw std::runtime_error("no button " + std::string(button));
        b->click();
    }
    bool screenshot(const std::string& name) override {
        showIt();
        return dialog_.grab().save(pictureFile(name));
    }

  private:
    QTableWidget& gridNamed(std::string_view name) const {
        auto* table = dialog_.findChild<QTableWidget*>(fromStd(name));
        if (!table)
            throw std::runtime_error("no grid " + std::string(name));
        return *table;
    }
    QTableWidgetItem& cell(std::string_view grid, int row, int column) const {
        QTableWidgetItem* item = gridNamed(grid).item(row, column);
        if (!item)
            throw std::runtime_error("no cell " + std::to_string(row) + ", " +
                                     std::to_string(column));
        return *item;
    }
    // Laid out and drawn as the operator sees it.
    void showIt() {
        if (dialog_.isVisible())
            return;
        dialog_.show();
        (void)QTest::qWaitForWindowExposed(&dialog_);
    }

    // Borrowed. showDialog builds this wrapper for a single onDialog call, so a handler must not
    // keep it.
    QDialog& dialog_;
};

}  // namespace

// Noted with each recorded box, so a test can tell whether an override cursor was still set when
// the box came up.
bool overrideCursorShows() {
    return QGuiApplication::overrideCursor() != nullptr;
}

// Answers every box at once and records it; a dialog is answered by the driver's onDialog while
// it is "open", with whatever its clicks ended it with (declined when none did).
class QtWindowDriver::Boxes : public MessageBoxes {
  public:
    explicit Boxes(QtWindowDriver& driver) : driver_(driver) {}
    void information(QWidget*, const QString& title, const QString& text) override {
        record("information", title, text);
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        record("error", title, text);
    }
    // The dialog is never executed, so no modal loop starts; it becomes visible only if the
    // handler calls something that needs layout. It is recorded before the handler runs, which
    // keeps it ahead of any box its clicks bring up.
    int showDialog(QDialog& dialog) override {
        record("dialog", dialog.windowTitle(), dialog.objectName());
        if (driver_.onDialog) {
            QtOpenDialog open(dialog);
            driver_.onDialog(open);
        }
        return dialog.result();
    }

  private:
    void record(const char* kind, const QString& title, const QString& text) {
        driver_.boxes.push_back({kind, toStd(title), toStd(text), overrideCursorShows()});
    }
    QtWindowDriver& driver_;
};

// The boxes must exist before the window, which is given a pointer to them.
QtWindowDriver::QtWindowDriver(const std::string& defaultPassword)
    : boxes_(std::make_unique<Boxes>(*this)),
      window_(std::make_unique<MainWindow>(defaultPassword, boxes_.get())) {
    window_->setPageOpener(&pages);
    // The window is the parent and deletes the timer, so the driver holds a plain pointer.
    ticker_ = new QTimer(window_.get());
    ticker_->setInterval(10);
    // The tick is taken while it runs: what it does may handle the window's events, this timer's
    // among them.
    QObject::connect(ticker_, &QTimer::timeout, window_.get(), [this] {
        if (!tick_)
            return;
        // Moved out, with tick_ cleared, so that a timeout arriving inside the tick finds nothing
        // to run and returns. A tick that answers false is put back for the next timeout; true
        // ends the series.
        std::function<bool()> tick = std::move(tick_);
        tick_ = nullptr;
        if (tick())
            ticker_->stop();
        else
            tick_ = std::move(tick);
    });
}

// Defaulted here, where Boxes is a complete type, as the unique_ptr needs in order to delete it.
QtWindowDriver::~QtWindowDriver() = default;

void QtWindowDriver::show() {
    window_->show();
    (void)QTest::qWaitForWindowExposed(window_.get());
}

// Maps role and pair to an object name through the form's control table. The result is never null;
// callers still cast it to the widget type they expect.
QWidget* QtWindowDriver::control(form::Role role, int pair) const {
    const char* name = form::kControls[form::indexOf(role, pair)].objectName;
    auto* widget = window_->findChild<QWidget*>(QString::fromLatin1(name));
    if (!widget)
        throw std::runtime_error(std::string("no control ") + name);
    return widget;
}

// A push button gets a real mouse click at its centre. Other buttons are clicked by call, because
// the centre of a wide check box or radio button can lie outside the part that reacts to the
// mouse.
void QtWindowDriver::click(form::Role role) {
    QWidget* widget = control(role);
    if (auto* push = qobject_cast<QPushButton*>(widget))
        QTest::mouseClick(push, Qt::LeftButton);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->click();
    else
        throw std::runtime_error("a click on a control that takes none");
}

// Replaces the whole text in one go. QLineEdit then emits textChanged but not textEdited, so only
// handlers of the former run.
void QtWindowDriver::type(form::Role edit, const std::string& text) {
    qobject_cast<QLineEdit*>(control(edit))->setText(fromStd(text));
}

void QtWindowDriver::pickDate(const CalendarDate& date) {
    qobject_cast<QDateEdit*>(control(form::Role::Date))
        ->setDate(QDate(date.year, date.month, date.day));
}

// Reads whatever counts as the widget's caption or content; a date comes in the picker's display
// format. Any other kind of widget gives an empty string.
std::string QtWindowDriver::text(form::Role role, int pair) const {
    QWidget* widget = control(role, pair);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return toStd(edit->text());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return toStd(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return toStd(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return toStd(group->title());
    if (auto* picker = qobject_cast<QDateEdit*>(widget))
        return toStd(picker->text());
    return {};
}

// Taken from the palette for the widget's current state, so a disabled widget gives its disabled
// colour, as "#rrggbb".
std::string QtWindowDriver::textColour(form::Role role, int pair) const {
    return toStd(control(role, pair)->palette().color(QPalette::Text).name());
}

// A widget without a tool tip of its own shows its parent's.
std::string QtWindowDriver::hint(form::Role role, int pair) const {
    // Starts at the control itself and climbs to the top-level window; the nearest tip that isn't
    // empty wins.
    for (QWidget* widget = control(role, pair); widget; widget = widget->parentWidget()) {
        if (!widget->toolTip().isEmpty())
            return toStd(widget->toolTip());
    }
    return {};
}

// Asks about visibility relative to the window, so the answer holds even while the window itself
// has not been shown.
bool QtWindowDriver::shown(form::Role role) const {
    return control(role)->isVisibleTo(window_.get());
}

bool QtWindowDriver::checked(form::Role role) const {
    return qobject_cast<QAbstractButton*>(control(role))->isChecked();
}

// The list is what the serial field's completer offers, read from its model, so the field must
// have a completer. A model that is not a string list gives an empty result.
std::vector<std::string> QtWindowDriver::printers() const {
    std::vector<std::string> listed;
    const auto* edit = qobject_cast<QLineEdit*>(control(form::Role::Serial));
    if (auto* model = qobject_cast<QStringListModel*>(edit->completer()->model())) {
        for (const QString& serial : model->stringList()) listed.push_back(toStd(serial));
    }
    return listed;
}

std::string QtWindowDriver::clipboard() const {
    return toStd(QGuiApplication::clipboard()->text());
}

// Renders the widget itself instead of copying the screen, so other windows on top don't show in
// the picture. False means the file could not be saved.
bool QtWindowDriver::screenshot(const std::string& name) {
    return window_->grab().save(pictureFile(name));
}

// Replaces any earlier tick and restarts the interval. Ticks come only while events are processed,
// the first after about 10 ms; one that answers false, false, true runs three times and then stops
// the timer.
void QtWindowDriver::whileTheStepRuns(std::function<bool()> tick) {
    tick_ = std::move(tick);
    ticker_->start();
}

}  // namespace conferez::test
