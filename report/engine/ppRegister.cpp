/*
 * Registers the report engine with the class and scripting systems, at most once per process. It
 * calls the output registration and each engine unit's registration, registers the band-type enum,
 * then hands each listed RTTI singleton to raRegisterRTTI.
 */
#include "report/engine/ppRegister.h"

#include <initializer_list>
#include <mutex>

#include "platform/classes/classes.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppClass.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppEngine.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppOutline.h"
#include "report/engine/ppPrnabl.h"
#include "report/engine/ppProd.h"
#include "report/engine/ppRegion.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppStrtch.h"
#include "report/engine/ppSubRpt.h"
#include "report/output/ppRegister.h"

void ppRegisterEngine() {
  static std::once_flag once;
  // std::call_once runs the body for the first caller only; concurrent callers wait until that run
  // finishes, so every caller returns with registration complete.
  std::call_once(once, [] {
    ppRegisterOutput();
    ppRegisterDBUnit();
    TppPrintable::RegisterProperties();
    ppRegisterProducerUnit();
    ppRegisterOutlineUnit();
    ppRegisterBands();
    ppRegisterGroups();
    ppRegisterEngineUnit();
    ppRegisterReportUnit();
    ppRegisterRegionUnit();
    ppRegisterSubReportUnit();
    // The band-type enum is registered by name, ahead of the RTTI descriptors that follow.
    RegisterEnumType("TppBandType", ppEnumTypeInfo<TppBandType>());
    // Each RTTI singleton is passed to raRegisterRTTI in list order, after every unit registration
    // above has run.
    for (const TraRTTI* rtti : std::initializer_list<const TraRTTI*>{
             &TraTppProducerRTTI::Instance(), &TraTppCustomReportRTTI::Instance(),
             &TraTppBandedReportRTTI::Instance(), &TraTppReportRTTI::Instance(), &TraTppBandRTTI::Instance(),
             &TraTppPageBandRTTI::Instance(), &TraTppReportBandRTTI::Instance(), &TraTppDetailBandRTTI::Instance(),
             &TraTppPageStyleRTTI::Instance(),
             &TraTppGroupRTTI::Instance(), &TraTppPrintableRTTI::Instance(), &TraTppComponentRTTI::Instance(),
             &TraTppStretchableRTTI::Instance(), &TraTppCustomRegionRTTI::Instance(),
             &TraTppSubReportRTTI::Instance(), &TraTppReportTemplateRTTI::Instance()})
      raRegisterRTTI(*rtti);
  });
}
