#include "winapi/DetailsDialog.h"

#include "winapi/Clipboard.h"

namespace conferez::winapi {

DetailsDialog::DetailsDialog(const Frame& frame, reports::DetailsTable table)
    : Dialog(frame, "dlgDetalhes", table.title, 1100, 460), table_(std::move(table)) {
    addLabel(table_.summary);
    std::vector<Column> columns;
    for (const reports::DetailsColumn& c : table_.columns)
        columns.push_back({c.title, c.align != reports::CellAlign::Left, c.hint});
    std::vector<std::vector<std::string>> cells;
    std::vector<bool> highlight;
    std::vector<std::vector<reports::SortKey>> keys;
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
        const reports::DetailsRow& row = table_.rows[r];
        std::vector<std::string> texts;
        std::vector<reports::SortKey> rowKeys;
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            texts.push_back(reports::alignedText(table_, r, k));
            rowKeys.push_back(row.cells[k].key);
        }
        cells.push_back(std::move(texts));
        keys.push_back(std::move(rowKeys));
        highlight.push_back(row.highlight);
    }
    addGrid("tblDetalhes", columns, cells, highlight, std::move(keys));
    addButton("btnCopiar", "Copiar", IDYES, [this] { copyToClipboard(); });
    addButton("btnFechar", "Fechar", IDCANCEL);
    setCopyAction([this] { copyToClipboard(); });
    setDefaultButton(IDCANCEL);
    setInitialFocus(control("tblDetalhes"));  // where Ctrl+C copies
}

void DetailsDialog::copyToClipboard() {
    putOnClipboard(handle(), reports::clipboardText(table_));
}

}  // namespace conferez::winapi
