// Grid-view tiles in a scroll area: 1,000 and 5,000 tiles added one per event-loop turn, then
// one width change, laid out by FlowLayout and, for comparison, by a QGridLayout holding the
// same tiles in the columns that the first width gives. Runs headless unless told otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

#include "components/flow_layout.h"

namespace {

constexpr QSize kTile(200, 250);
constexpr int kSpacing = 11;
constexpr int kStartWidth = 1200;
constexpr int kWiderWidth = 1500;

QWidget* make_tile(int number)
{
    auto* tile = new QFrame;
    tile->setFixedSize(kTile);
    auto* layout = new QVBoxLayout(tile);
    layout->addWidget(new QLabel(QStringLiteral("clip %1.mov").arg(number)));
    return tile;
}

struct Timings {
    double insert_ms = 0;
    double resize_ms = 0;
};

// Adds the tiles one per event-loop turn, as the grid view does while files are imported,
// then widens the scroll area once and lets the layout settle.
Timings run(int tiles, const std::function<void(QWidget*, int)>& insert, QWidget* content)
{
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidgetResizable(true);
    area.setWidget(content);
    area.resize(kStartWidth, 800);
    area.show();
    QApplication::processEvents();

    Timings timings;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < tiles; ++i) {
        insert(make_tile(i), i);
        QApplication::processEvents();
    }
    timings.insert_ms = clock.nsecsElapsed() / 1e6;

    clock.restart();
    area.resize(kWiderWidth, 800);
    QApplication::processEvents();
    QApplication::processEvents();
    timings.resize_ms = clock.nsecsElapsed() / 1e6;
    return timings;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::printf("%-7s %14s %14s %7s %14s %14s %7s\n", "tiles", "flow insert", "grid insert", "ratio",
                "flow widen", "grid widen", "ratio");
    for (int tiles : {1000, 5000}) {
        auto* flow_content = new QWidget;
        auto* flow = new FlowLayout(flow_content);
        flow->setSpacing(kSpacing);
        flow->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        const Timings flow_time = run(tiles, [flow](QWidget* tile, int row) { flow->insert_widget(row, tile); },
                                      flow_content);

        auto* grid_content = new QWidget;
        auto* grid = new QGridLayout(grid_content);
        grid->setSpacing(kSpacing);
        grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        const int columns = (kStartWidth + kSpacing) / (kTile.width() + kSpacing);
        const Timings grid_time = run(
            tiles, [grid, columns](QWidget* tile, int row) { grid->addWidget(tile, row / columns, row % columns); },
            grid_content);

        std::printf("%-7d %11.1f ms %11.1f ms %7.2f %11.1f ms %11.1f ms %7.2f\n", tiles, flow_time.insert_ms,
                    grid_time.insert_ms, flow_time.insert_ms / grid_time.insert_ms, flow_time.resize_ms,
                    grid_time.resize_ms, flow_time.resize_ms / grid_time.resize_ms);
        std::fflush(stdout);
    }
    return 0;
}
