// Fuzzes the mailbox: the inbox list (ignored senders' mails among them),
// the command results, and the stable's list and results, between the
// scripts' reads and requests on every line.

#include "ServicePanels.h"

namespace {

const fuzzpanels::ROW kRows[] = {
    {569, CGMailInfo::OnMailListResult},
    {567, CGMailInfo::OnMailCommandResult},
    {621, CGStableInfo::OnStableList},
    {625, CGStableInfo::OnStableCommandResult},
};

const char kReads[] =
    "local a, b = ... GetInboxNumItems() "
    "for i = 0, 257 do GetInboxHeaderInfo(i) GetInboxItem(i) InboxItemCanDelete(i) end "
    "GetInboxText(a) TakeInboxMoney(b) TakeInboxItem(a) TakeInboxTextItem(b) ReturnInboxItem(a) "
    "DeleteInboxItem(b) CheckInbox() SetSendMailMoney(a) SetSendMailCOD(b) GetSendMailPrice() "
    "SendMail('Ansel', 'x', 'y') "
    "for i = -1, 5 do GetStablePetInfo(i) GetStablePetFoodTypes(i) end ClickStablePet(a % 5) "
    "PickupStablePet(b % 5) ClickStablePet(b % 5) GetSelectedStablePet() UnstablePet(a) "
    "if a % 9 == 0 then CloseMail() ClosePetStables() end";

void Open() { CGMailInfo::SetObject(0xF110000000000055ull); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzpanels::RunService(data, size, kRows, kReads, Open);
}
