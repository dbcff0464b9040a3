#pragma once
// The calibration engine: the raw standard readings that the step procedures leave behind, and the
// operations that turn them into error terms (solvers), fit the isolation model, and back up,
// restore and re-grid the terms. It is the engine half of the calibration window: the program's
// window owns one per session, the library one per client session.

#include "model/data_model.h"
#include "services/session.h"

namespace tam {

struct OnePortTerms;
struct StandardReflections;

class CalibrationEngine {
public:
    explicit CalibrationEngine(Session& s);
    CalibrationEngine(const CalibrationEngine&) = delete;
    CalibrationEngine& operator=(const CalibrationEngine&) = delete;

    Session& session() { return s_; }

    // Raw, averaged, uncorrected readings of the standards (element k = point k + 1). The steps
    // overwrite the points of the plan they measure; nothing else clears them.
    CVec LoadP1 = MakePerPoint(), LoadP2 = MakePerPoint();
    CVec ShortP1 = MakePerPoint(), ShortP2 = MakePerPoint();
    CVec OpenP1 = MakePerPoint(), OpenP2 = MakePerPoint();
    CVec ThruS11 = MakePerPoint(), ThruS22 = MakePerPoint();
    // Leakage (transmission) with standards terminating the ports: SO = short on port 1 and open on
    // port 2, OS = open/short, LS = load/short, SL = short/load.
    CVec LeakFwdOpen = MakePerPoint(), LeakRevOpen = MakePerPoint();
    CVec LeakFwdShort = MakePerPoint(), LeakRevShort = MakePerPoint();
    CVec LeakFwdSO = MakePerPoint(), LeakRevSO = MakePerPoint();
    CVec LeakFwdOS = MakePerPoint(), LeakRevOS = MakePerPoint();
    CVec LeakFwdLS = MakePerPoint(), LeakRevLS = MakePerPoint();
    CVec LeakFwdSL = MakePerPoint(), LeakRevSL = MakePerPoint();
    CVec LeakFwdLoad = MakePerPoint(), LeakRevLoad = MakePerPoint();

    // Marks of the steps done in the current calibration; "Apply Cal" clears them.
    bool LoadDone = false, ShortDone = false, OpenDone = false, IsoDone = false, ThruDone = false;

    // Solvers, run by "Apply Cal" over points 1 to NumPoints. They consume the thru readings in
    // place (ETT, ETTRev and, for S11+S21, ThruS11), so each set of readings is solved once.
    void CalcS11Terms();
    void CalcS21Terms();
    void CalcS11S21Terms();
    void Calc12Terms();
    void Calc12TermsN();
    void Calc12TermsUT();

    // Enhanced isolation fit at one point (1 to NumPoints); the 12-term and S11+S21 solvers call
    // them when EnhIso is 1.
    void IsoModelIns(int point);
    void IsoModelNonIns(int point);
    void IsoModelS11S21(int point);

    // Backup of every term with its plan, taken after each "Apply Cal".
    void CopyTerms();
    // Put the backup and its plan back in force. Returns false, and changes nothing but the
    // calibration flags (which it clears), when there is no valid backup.
    bool RestoreTerms();
    // Re-grid the backup onto the plan in force. Returns false as RestoreTerms does.
    bool AllNewTerms();

private:
    // One port's directivity, source match and reflection tracking at index k, solved from its
    // readings and stored (port 1 forward, port 2 reverse).
    OnePortTerms SolvePort(int port, const StandardReflections& g, int k);
    // The isolation of both directions at a point of a non-insertable calibration.
    void NonInsertableIsolation(int point);

    Session& s_;
};

} // namespace tam
