// The CUPS side of the spooler (private to the spooler module).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/spool/spooler.h"

namespace spool::cups {

std::vector<PrinterRecord> Printers();
std::string Default();
bool SetDefault(const std::string& name);
// The queue's own name for a name in any case; "" when unknown. `reachable`
// (when given) tells whether the scheduler answered at all.
std::string QueueName(const std::string& name, bool* reachable = nullptr);
Availability QueueAvailability(const std::string& name);
std::string QueueDefaultMedia(const std::string& name);
std::unique_ptr<PrinterHandle> Open(const std::string& queue);
JobResult Submit(const std::string& queue, const std::string& path, const JobTicket& ticket);
bool Jobs(const std::string& queue, std::vector<SpoolerJob>* jobs);
bool Job(const std::string& queue, int jobId, SpoolerJob* job);
bool Release(const std::string& queue, int jobId);
bool Cancel(const std::string& queue, int jobId);
bool Reachable();

}  // namespace spool::cups
