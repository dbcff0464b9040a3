#pragma once
// The calibration engine: the raw standard readings that the step procedures leave behind, and the
// operations that turn them into error terms (solvers), fit the isolation model, and back up,
// restore and re-grid the terms. It is the engine half of the calibration window: the program's
// window owns one per session, the library one per client session.

#include <optional>
#include <string>

#include "model/data_model.h"
#include "model/moving_aver.h"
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
    // The leakage with loads on the ports, read by the load steps of the S11+S21 (forward only) and
    // insertable types.
    CVec LeakFwdLoad = MakePerPoint(), LeakRevLoad = MakePerPoint();
    // The transmissions of the thru (S21, S12) and of the isolation step (S21, S12). Like every
    // reading here they stay apart from the calibration in force: only "Apply Cal" takes them into
    // the terms (TakeStepReadings), so an aborted or unapplied step never changes a calibration.
    CVec ThruS21 = MakePerPoint(), ThruS12 = MakePerPoint();
    CVec IsoS21 = MakePerPoint(), IsoS12 = MakePerPoint();
    // The isolation step of the calibration being made counts: measured, and not followed by a thru
    // step other than the insertable type's flush thru. "Apply Cal" makes it IsoCalDone; clearing
    // the step marks starts it afresh, so no calibration takes another's isolation.
    bool IsoMeasured = false;

    // Marks of the steps done in the current calibration; "Apply Cal" clears them.
    bool LoadDone = false, ShortDone = false, OpenDone = false, IsoDone = false, ThruDone = false;

    // Step state kept with the window: CalBusy while a step handler runs (a handler refuses to
    // start another meanwhile); CalAbortReq set by "Abort Cal" during a step, and left set by a
    // step that did not complete, so that its handler does not mark it done.
    bool CalBusy = false;
    bool CalAbortReq = false;
    // The isolation step last measured, in this calibration, with "Enhanced isolation" ticked: the
    // short/open leakage the insertable type's model needs is then its own.
    bool EnhIsoMeasured = false;
    // The averagers of the steps, one per averaged pair, created on first use.
    std::optional<MovingAver> StepAver1, StepAver2, StepAver3, StepAver4;

    // Step procedures: each sweeps NumAverages times with one standard (or one pair, a standard on
    // each port) connected and leaves its averaged raw readings in the members above or in the
    // error-term set. True when the readings are complete; false when it was refused (no plan in
    // the instrument, another step running), the instrument fell silent or the user aborted, and
    // then CalAbortReq is set.
    // S11 type
    bool Match_Cal();
    bool Short_Cal();
    bool Open_Cal();
    // S11+S21 type
    bool Match_Cal3();
    bool Short_Cal3();
    bool Open_Cal3();
    // Insertable 12-term type: the same standard on both ports
    bool Match_Cal2();
    bool Short_Cal2();
    bool Open_Cal2();
    // Non-insertable types, the port 1 kit on both ports: Match_Cal4, ShortOpen_Cal and Open_Cal4
    // with the kit's thru; Match_Cal5 and ShortOpen_Cal2 with an unknown thru
    bool Match_Cal4(bool loadOnPort1);
    bool Match_Cal5(bool loadOnPort1);
    bool ShortOpen_Cal(bool shortOnPort1);
    bool ShortOpen_Cal2(bool shortOnPort1);
    bool Open_Cal4(bool port1);
    // Thru: the transmissions go into ThruS21 and ThruS12
    bool ThruCal();  // S21
    bool ThruCal3(); // S11+S21
    bool ThruCal2(); // insertable
    bool ThruCal4(); // non-insertable, kit thru
    bool ThruCal5(); // unknown thru
    // Isolation: the transmissions go into IsoS21 and IsoS12
    bool IsoCal();  // S21
    bool IsoCal3(); // S11+S21
    bool IsoCal2(); // 12-term types; with "Enhanced isolation" the short/open leakage
    // Stops the instrument's sweep after an abort and drains the link.
    void AbortCalSweep();

    // What each step of the sequence does differently.
    struct StepSpec;

    // What "Apply Cal" hands its type's solver, over points 1 to NumPoints: the thru and isolation
    // transmissions into ETT and EX (twoPort: ETTRev and EXRev too), the load steps' leakage into the
    // intercepts IsoFwd0 (twoPort: IsoRev0) when loadLeakage, and IsoMeasured into IsoCalDone.
    void TakeStepReadings(bool twoPort, bool loadLeakage);

    // Solvers, run by "Apply Cal" over points 1 to NumPoints. They turn the terms that
    // TakeStepReadings filled into the terms in place (and, for S11+S21, ThruS11 as well).
    void CalcS11Terms();
    void CalcS21Terms();
    void CalcS11S21Terms();
    void Calc12Terms();
    void Calc12TermsN();
    // False where it needed the thru's length and nobody could give it: the terms are then half
    // written and must not be put in force.
    bool Calc12TermsUT();

    // Enhanced isolation fit at one point (1 to NumPoints); the 12-term and S11+S21 solvers call
    // them when EnhIso is 1.
    void IsoModelIns(int point);
    void IsoModelNonIns(int point);
    void IsoModelS11S21(int point);
    // The refinement of the 12-term fits above 100 MHz: coordinate line searches on the twelve
    // real cells of the point's model, minimising IsoResidual. kind: kIsoInsertable or any other
    // text (the non-insertable states).
    void RefineIsoModel(int point, const std::string& kind);
    void OptimiseIsoParam(double& value, int point, const std::string& kind);
    // Mean mismatch of the model against the leakage readings of the kind's four states; leaves EX
    // and EXRev at the model's values of the last state.
    double IsoResidual(int point, const std::string& kind);

    // Backup of every term with its plan, taken after each "Apply Cal".
    void CopyTerms();
    // Put the backup and its plan back in force. Returns false, and changes nothing but the
    // calibration flags (which it clears), when there is no valid backup.
    bool RestoreTerms();
    // Re-grid the backup onto the plan in force. Returns false as RestoreTerms does.
    bool AllNewTerms();

private:
    // The sequence every step runs, and its check that the instrument answers.
    bool RunStep(const StepSpec& st);
    bool StepAlive(const StepSpec& st);
    bool stepRunning_ = false; // a step is between its first and its last exchange
    bool nestedRefusal_ = false; // a step started meanwhile set CalAbortReq by its refusal

    // One port's directivity, source match and reflection tracking at index k, solved from its
    // readings and stored (port 1 forward, port 2 reverse).
    OnePortTerms SolvePort(int port, const StandardReflections& g, int k);
    // The isolation of both directions at a point of a non-insertable calibration.
    void NonInsertableIsolation(int point);

    Session& s_;
};

// The backup of every term with the plan in force: what CopyTerms takes after "Apply Cal", and
// what a calibration file that brings no backup of its own leaves.
void CopyTerms(DataModel& m);

} // namespace tam
