/*
 * Renders a label that is never shown, expecting more than one colour, and expects a non-empty
 * application data path.
 */
#include <QLabel>
#include <gtest/gtest.h>

#include "support/grabSupport.h"
#include "utils.h"

TEST(Startup, LibraryLinksAndWidgetsRender)
{
    QLabel label(QStringLiteral("Velmora TC Sync"));
    label.resize(200, 40);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&label, "smoke_label")));
    EXPECT_FALSE(utils::application_data_path().isEmpty());
}
