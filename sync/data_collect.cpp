#include "data_collect.h"

DataCollector* DataCollector::instance()
{
    static DataCollector* collector = new DataCollector;  // lives as long as the process
    return collector;
}

void DataCollector::capture_exception(const QString&, const QString&, const QString&)
{
    ++_captured_exceptions;
}

void DataCollector::bind_events()
{
    connect(sdk(), &SyncSdkWrapper::import_finished, this, &DataCollector::_on_import_finished);
    connect(sdk(), &SyncSdkWrapper::sync_succeed, this, &DataCollector::_on_sync_succeed);
}

void DataCollector::_on_import_finished(const QStringList&) {}

void DataCollector::_on_sync_succeed(const SyncInfoPtr&) {}
