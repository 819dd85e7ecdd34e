// The bridge fixture for the media panel's tests: each test leaves the bridge empty again.
#pragma once

#include <QCoreApplication>
#include <QStringList>

#include "bridgeFixture.h"

namespace avlist_test {

class PanelTest : public bridge_test::BridgeTest {
protected:
    void TearDown() override
    {
        QStringList all;
        for (const auto& entry : sdk()->media_infos())
            all.append(entry.first);
        sdk()->remove_files(all);
        QCoreApplication::processEvents();
        BridgeTest::TearDown();
    }
};

}  // namespace avlist_test
