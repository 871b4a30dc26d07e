#include "window/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "form/Grids.h"
#include "reports/Texts.h"

namespace conferez {

namespace {

// Takes the bytes as UTF-8 and passes the length explicitly, so an empty string is fine and a zero
// byte does not cut the text short.
QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell of the details grid that sorts by its key, not by its text.
class KeyedItem : public QTableWidgetItem {
  public:
    KeyedItem(const QString& text, reports::SortKey key)
        : QTableWidgetItem(text), key_(std::move(key)) {}
    // The grid calls this for each comparison when it sorts a column. Going by the displayed text
    // would put "10" before "9".
    bool operator<(const QTableWidgetItem& other) const override {
        // The parameter type is fixed by Qt, so the other item may be a plain one without a key;
        // that pair falls back to Qt's own comparison.
        const auto* keyed = dynamic_cast<const KeyedItem*>(&other);
        if (!keyed)
            return QTableWidgetItem::operator<(other);
        return reports::compareKeys(key_, keyed->key_) < 0;
    }

  private:
    reports::SortKey key_;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A QLabel guesses the format by default; fixing it to plain text shows characters such as '<'
    // in the data literally instead of reading them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The grid starts with no rows: callers must set the row count before they place items, because an
// item set outside the grid's range is not stored.
QTableWidget* textGrid(const QString& name, const QStringList& titles, QWidget* parent) {
    auto* grid = new QTableWidget(0, int(titles.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    // The row height follows the grid's font, with 6 pixels to spare: a font 15 pixels high gives
    // rows of 21.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

// A grid of the form's, filled; each column as wide as its widest cell or its title.
QTableWidget* formGrid(const form::Grid& texts, QWidget* parent) {
    QStringList titles;
    for (const form::GridColumn& c : texts.columns) titles << fromStd(c.title);
    auto* grid = textGrid(QString::fromLatin1(texts.name), titles, parent);
    grid->setRowCount(int(texts.rows.size()));
    for (std::size_t r = 0; r < texts.rows.size(); ++r) {
        const bool highlighted = r < texts.highlighted.size() && texts.highlighted[r];
        for (std::size_t k = 0; k < texts.rows[r].size() && k < texts.columns.size(); ++k) {
            auto* item = new QTableWidgetItem(fromStd(texts.rows[r][k]));
            if (texts.columns[k].align == form::GridAlign::Right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else if (texts.columns[k].align == form::GridAlign::Centre)
                item->setTextAlignment(Qt::AlignCenter);
            if (highlighted)
                item->setBackground(highlightColour());
            if (const std::string& hint = texts.hint(r, k); !hint.empty())
                item->setToolTip(fromStd(hint));
            grid->setItem(int(r), int(k), item);
        }
    }
    grid->resizeColumnsToContents();
    return grid;
}

// Room a window manager's frame takes around a dialog: its title bar and borders.
constexpr int kFrameWidth = 16, kFrameHeight = 48;

}  // namespace

QColor highlightColour() {
    const Rgb c = form::kHighlightColour;
    return QColor(c.red, c.green, c.blue);
}

void fitToScreen(QDialog& dialog, QSize wanted) {
    QWidget* parent = dialog.parentWidget();
    const QScreen* screen = parent ? parent->screen() : dialog.screen();
    if (!screen)
        return dialog.resize(wanted);
    const QRect area = screen->availableGeometry();
    const QSize room = area.size() - QSize(kFrameWidth, kFrameHeight);
    // A layout's minimum (long captions, a row of buttons) gives way to the screen too.
    dialog.setMinimumSize(dialog.minimumSizeHint().boundedTo(room));
    const QSize size = wanted.boundedTo(room);
    dialog.resize(size);
    // Over its parent, moved inside the area.
    const QPoint corner = parent ? parent->mapToGlobal(QPoint(24, 24)) : area.topLeft();
    dialog.move(
        std::clamp(corner.x(), area.left(), area.right() + 1 - size.width() - kFrameWidth),
        std::clamp(corner.y(), area.top(), area.bottom() + 1 - size.height() - kFrameHeight));
}

DetailsDialog::DetailsDialog(reports::DetailsTable table, QWidget* parent)
    : QDialog(parent), table_(std::move(table)) {
    setObjectName(QStringLiteral("dlgDetalhes"));
    setWindowTitle(fromStd(table_.title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(fromStd(table_.summary), this));

    QStringList titles;
    for (const reports::DetailsColumn& c : table_.columns) titles << fromStd(c.title);
    auto* grid = textGrid(QStringLiteral("tblDetalhes"), titles, this);
    for (std::size_t k = 0; k < table_.columns.size(); ++k)
        grid->horizontalHeaderItem(int(k))->setToolTip(fromStd(table_.columns[k].hint));
    grid->setRowCount(int(table_.rows.size()));
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
        const reports::DetailsRow& row = table_.rows[r];
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            auto* item =
                new KeyedItem(fromStd(reports::alignedText(table_, r, k)), row.cells[k].key);
            item->setData(Qt::UserRole, int(row.kind));
            if (table_.columns[k].align != reports::CellAlign::Left)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (row.highlight)
                item->setBackground(highlightColour());
            grid->setItem(int(r), int(k), item);
        }
    }
    // In the table's order until the operator clicks a title.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->resizeColumnsToContents();
    layout->addWidget(grid);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    auto* copy = buttons->addButton(QStringLiteral("Copiar"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopiar"));
    connect(copy, &QPushButton::clicked, this, &DetailsDialog::copyToClipboard);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* shortcut = new QShortcut(QKeySequence::Copy, this);
    connect(shortcut, &QShortcut::activated, this, &DetailsDialog::copyToClipboard);
    layout->addWidget(buttons);
    fitToScreen(*this, {1100, 460});
}

// Copies the whole table in its original order, whatever the operator has selected or sorted in
// the grid.
void DetailsDialog::copyToClipboard() const {
    QApplication::clipboard()->setText(fromStd(reports::clipboardText(table_)));
}

UndoDialog::UndoDialog(const form::UndoQuestion& question, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgDesfazer"));
    setWindowTitle(QStringLiteral("Desfazer"));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(plainLabel(fromStd(question.heading), this));
    layout->addWidget(formGrid(form::runGrid(question.runs), this));
    layout->addWidget(plainLabel(fromStd(question.question), this));
    layout->addWidget(formGrid(form::undoGrid(question.preview), this));

    auto* buttons = new QDialogButtonBox(this);
    if (question.offersTheDay) {
        auto* day = buttons->addButton(QStringLiteral("Desfazer só este dia"),
                                       QDialogButtonBox::ActionRole);
        day->setObjectName(QStringLiteral("btnDesfazerDia"));
        connect(day, &QPushButton::clicked, this, [this] { done(kTheDayOnly); });
    }
    auto* undo = buttons->addButton(
        question.offersTheDay ? QStringLiteral("Desfazer o lote") : QStringLiteral("Desfazer"),
        QDialogButtonBox::AcceptRole);
    undo->setObjectName(QStringLiteral("btnConfirmar"));
    auto* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    fitToScreen(*this, {900, 460});
}

MonthDialog::MonthDialog(const form::MonthView& view, QWidget* parent)
    : QDialog(parent), view_(view) {
    setObjectName(QStringLiteral("dlgMes"));
    setWindowTitle(QStringLiteral("Mês: ") + fromStd(view_.title));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(makeTitleLine());
    makeGrid();
    layout->addWidget(grid_, 1);
    layout->addWidget(makeButtons());
    const int days = view_.dayCount();
    fitToScreen(*this, {240 + 26 * days + 330, 120 + 28 * int(view_.rows.size()) + 80});
}

// The month's name between "<" and ">", which read the month before and the month after.
QHBoxLayout* MonthDialog::makeTitleLine() {
    auto* line = new QHBoxLayout;
    auto* previous = new QPushButton(QStringLiteral("<"), this);
    previous->setObjectName(QStringLiteral("btnMesAnterior"));
    previous->setToolTip(QStringLiteral("Mês anterior"));
    auto* title = new QLabel(fromStd(view_.title), this);
    title->setObjectName(QStringLiteral("lblMes"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    auto* next = new QPushButton(QStringLiteral(">"), this);
    next->setObjectName(QStringLiteral("btnMesSeguinte"));
    next->setToolTip(QStringLiteral("Mês seguinte"));
    line->addWidget(previous);
    line->addWidget(title, 1);
    line->addWidget(next);
    for (QPushButton* b : {previous, next}) b->setAutoDefault(false);
    connect(previous, &QPushButton::clicked, this,
            [this] { choose({form::MonthChoice::Previous}); });
    connect(next, &QPushButton::clicked, this, [this] { choose({form::MonthChoice::Next}); });
    return line;
}

// A row per printer: its serial number (its IAT mode as the hint), a cell per day in the month
// page's colours with the day's hint, and its counts; a click on a day chooses it.
void MonthDialog::makeGrid() {
    const int days = view_.dayCount();
    grid_ = formGrid(form::monthGrid(view_), this);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < int(view_.rows.size()); ++r) {
        const form::MonthRow& row = view_.rows[std::size_t(r)];
        grid_->item(r, 0)->setToolTip(fromStd(form::printerHint(row)));
        for (int d = 1; d <= days; ++d) {
            const reports::DayStatusLook look =
                reports::dayStatusLook(row.days[std::size_t(d - 1)].status);
            QTableWidgetItem* cell = grid_->item(r, d);
            cell->setBackground(QColor::fromRgb(QRgb(look.background)));
            cell->setForeground(QColor(Qt::black));
            cell->setData(Qt::UserRole, QString::fromLatin1(look.name));
            cell->setToolTip(fromStd(form::dayHint(view_, row, d)));
        }
    }
    for (int d = 1; d <= days; ++d) grid_->setColumnWidth(d, 26);
    connect(grid_, &QTableWidget::cellClicked, this, &MonthDialog::chooseCell);
}

// "Corrigir o mês" (of the printer of the selected cell, every printer shown without one),
// "Abrir no navegador" and "Fechar".
QDialogButtonBox* MonthDialog::makeButtons() {
    auto* buttons = new QDialogButtonBox(this);
    auto* correct =
        buttons->addButton(QStringLiteral("Corrigir o mês"), QDialogButtonBox::ActionRole);
    correct->setObjectName(QStringLiteral("btnCorrigirMes"));
    correct->setToolTip(QStringLiteral(
        "Corrige os dias com diferença da impressora selecionada, ou de todas sem seleção"));
    correct->setEnabled(!view_.rows.empty());
    auto* browser =
        buttons->addButton(QStringLiteral("Abrir no navegador"), QDialogButtonBox::ActionRole);
    browser->setObjectName(QStringLiteral("btnAbrirNoNavegador"));
    auto* close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnFechar"));
    for (QPushButton* b : {correct, browser, close}) b->setAutoDefault(false);
    connect(correct, &QPushButton::clicked, this, [this] {
        const QList<QTableWidgetItem*> selected = grid_->selectedItems();
        const int row = selected.isEmpty() ? -1 : selected.front()->row();
        choose({form::MonthChoice::CorrectMonth,
                row < 0 ? std::string() : view_.rows[std::size_t(row)].serial});
    });
    connect(browser, &QPushButton::clicked, this,
            [this] { choose({form::MonthChoice::OpenInBrowser}); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

// The column is passed on as the day itself. Column 0 and the counts are ignored and the dialog
// stays open: in a month of 30 days, column 30 opens day 30 and column 31 does nothing.
void MonthDialog::chooseCell(int row, int column) {
    if (row < 0 || row >= int(view_.rows.size()) || column < 1 || column > view_.dayCount())
        return;
    choose({form::MonthChoice::OpenDay, view_.rows[std::size_t(row)].serial, column});
}

void MonthDialog::keyPressEvent(QKeyEvent* event) {
    // Without a current cell there is no day to open, and the key goes on to QDialog like any
    // other; Esc still closes the dialog that way.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && grid_->currentItem()) {
        chooseCell(grid_->currentRow(), grid_->currentColumn());
        return;
    }
    QDialog::keyPressEvent(event);
}

// The choice is stored before accept(), which ends the dialog: whoever waits for the result may
// read choice() straight afterwards.
void MonthDialog::choose(form::MonthChoice choice) {
    choice_ = std::move(choice);
    accept();
}

MonthCorrectionDialog::MonthCorrectionDialog(const QString& question,
                                             const std::vector<form::MonthCorrectionRow>& rows,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgCorrigirMes"));
    setWindowTitle(QStringLiteral("Corrigir o mês"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(question, this));
    layout->addWidget(formGrid(form::monthCorrectionGrid(rows), this));
    auto* buttons = new QDialogButtonBox(this);
    auto* go = buttons->addButton(QStringLiteral("Corrigir"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("btnConfirmar"));
    auto* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    fitToScreen(*this, {900, 420});
}

MonthResultDialog::MonthResultDialog(const QString& summary, const MonthCorrectionResult& result,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgResultadoMes"));
    setWindowTitle(QStringLiteral("Corrigir o mês"));
    auto* layout = new QVBoxLayout(this);
    QLabel* counted = plainLabel(summary, this);
    counted->setObjectName(QStringLiteral("lblResumo"));
    layout->addWidget(counted);
    layout->addWidget(formGrid(form::monthResultGrid(result), this));
    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnFechar"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    fitToScreen(*this, {900, 420});
}

}  // namespace conferez
