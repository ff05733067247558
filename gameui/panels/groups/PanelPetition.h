// The guild registrar (charters for sale, the guild name check, the hand
// in), the petition window (its text, signers, signing, offering and
// declining) and the tabard designer's opening on a vendor. For gameui/ alone.
#pragma once

#include <cstdint>
#include <vector>

struct GAMEUIIMPORTS;
struct PetitionVendorItem;
class CGPetition;
struct lua_State;

class CGGuildRegistrar {
public:
    static void EnterWorld();
    static void LeaveWorld() { CloseRegistrar(); }
    static void SetRegistrar(uint64_t npc, const PetitionVendorItem* item);
    static void CloseRegistrar();
    // False (with the game error) when the name fails the guild name check.
    static void BuyGuildCharter(const char* name);
    static uint64_t Registrar() { return m_registrar; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static uint64_t m_registrar;
};

class CGPetitionInfo {
public:
    struct PetitionSignerInfo {
        uint64_t guid;
        int32_t value;
    };

    static void EnterWorld();
    static void LeaveWorld();
    static void SetPetition(uint64_t petition, int32_t petitionId);
    static void SetSignatures(uint32_t count, const uint64_t* signers, const int32_t* values);
    static void AddSignature(uint64_t petition, uint64_t signer);
    static uint64_t Petition() { return m_petitionGUID; }
    static uint32_t NumSignatures() { return m_numSignatures; }
    static bool CanSign();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void CancelNameCallbacks();
    static void ShowWhenComplete();
    static void SignatureNameQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void PetitionQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);

    static uint64_t m_petitionGUID;
    static int32_t m_petitionID;
    static const CGPetition* m_petition;
    static std::vector<PetitionSignerInfo> m_signatures;
    static uint32_t m_numSignatures;
    static uint32_t m_pendingNames;
    static int32_t m_signed;
};

class CGTabardCreationFrame {
public:
    static constexpr int32_t TABARD_COST = 100000;

    static void EnterWorld() { m_vendor = 0; }
    static void LeaveWorld() { Close(); }
    static void Open(uint64_t vendor);
    static void Close();
    static uint64_t Vendor() { return m_vendor; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static uint64_t m_vendor;
};

// The objects' calls the registrar, the petitions and the tabard designer answer.
void PanelsFillPetitionImports(GAMEUIIMPORTS& imports);
