// Shapes, lines and pictures: the drawn components of ppCtrls and the
// draw commands they fill.
#include <algorithm>
#include <cmath>

#include "platform/classes/streams.h"
#include "platform/sysroot/files.h"
#include "report/components/ppCtrls.h"
#include "report/engine/ppDB.h"
#include "report/model/ppComm.h"
#include "report/model/ppRTTI.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppDrwCmdProps.h"

// Implements shapes, lines and pictures as report components that hold pen, brush or picture
// settings, repaint the designer when those settings change, and copy them into the draw command
// class each constructor registers when output is generated. Pen and brush OnChange events feed
// GraphicChanged; the shape keeps Transparent in step with a clear brush, and the line keeps a
// weight in points in step with its pen width in pixels. Picture changes feed PictureChanged,
// which auto-sizes the image and, while printing, counts images. The data-aware picture reloads
// from its pipeline each time its draw command is filled. The registration function publishes the
// streamed properties, and the scripting members and popup menus reach the same setters.
CLS_IMPLEMENT_CLASS(TppCustomGraphic)
CLS_IMPLEMENT_COMPONENT(TppShape)
CLS_IMPLEMENT_COMPONENT(TppLine)
CLS_IMPLEMENT_CLASS(TppCustomImage)
CLS_IMPLEMENT_COMPONENT(TppImage)
CLS_IMPLEMENT_COMPONENT(TppDBImage)

namespace {

// Converts a screen-pixel count to thousandths of a millimetre, always along the vertical axis, so
// the horizontal sizes passed here also use the vertical screen resolution.
int32_t FromScreen(int pixels) { return ConvertToMMThousandths(static_cast<float>(pixels), utScreenPixels, ppVertical); }

int ToScreen(int32_t mm, TppDirection direction) {
  float v = ConvertFromMMThousandths(mm, utScreenPixels, direction);
  return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9f, 1e9f)) : 0;
}

// Never below 1, so the point-to-pixel conversions of the line weight cannot divide by zero.
int ScreenPPI() { return std::max(1, cls::Screen().PixelsPerInch); }

// The graphic types a data-aware picture reads, sorted by name. The class
// library has no GIF or JPEG class, so those types are not among them.
struct TppGraphicTypeRow {
  const char* Name;
  gdi::TGraphic* (*Make)();
};
// Each row pairs a name with a factory for an empty graphic of that class; the row's Name is also
// the spelling GraphicType stores and the caption its popup menu shows.
constexpr TppGraphicTypeRow ppGraphicTypes[] = {
    {"Bitmap", []() -> gdi::TGraphic* { return new gdi::TBitmap; }},
    {"Icon", []() -> gdi::TGraphic* { return new gdi::TIcon; }},
    {"MetaFile", []() -> gdi::TGraphic* { return new gdi::TMetafile; }},
};

// Case-insensitive linear search. An unknown name gives null, which SetGraphicType ignores and
// LoadPicture replaces with a bitmap.
const TppGraphicTypeRow* FindGraphicType(const std::string& name) {
  for (const auto& row : ppGraphicTypes)
    if (cls::SameText(row.Name, name)) return &row;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TppCustomGraphic

TppCustomGraphic::TppCustomGraphic(cls::TComponent* owner) : TppCustomComponent(owner) {
  // Every later pen or brush change, including those made by Assign in SetPen and SetBrush, runs
  // GraphicChanged.
  brush_.OnChange = [this] { GraphicChanged(); };
  pen_.OnChange = [this] { GraphicChanged(); };
  // Keeps the current position and starts at 50 by 50 screen pixels.
  SetBounds(mmLeft(), mmTop(), FromScreen(50), FromScreen(50));
}

// The colour is reported even when the clear style hides it, so a caller can restore it when
// clearing is turned off.
void TppCustomGraphic::GetBrushColor(gdi::TColor& color, bool& clear) {
  color = brush_.Color;
  clear = brush_.Style == gdi::TBrushStyle::bsClear;
}

void TppCustomGraphic::GetPenColor(gdi::TColor& color, bool& clear) {
  color = pen_.Color;
  clear = pen_.Style == gdi::TPenStyle::psClear;
}

// Clearing changes only the style and keeps the stored colour. Setting a colour on a clear brush
// switches it to solid so the colour shows, while hatched styles are kept. The colour and style
// changes can each fire OnChange.
void TppCustomGraphic::SetBrushColor(gdi::TColor color, bool clear) {
  if (clear) {
    brush_.SetStyle(gdi::TBrushStyle::bsClear);
    return;
  }
  brush_.SetColor(color);
  if (brush_.Style == gdi::TBrushStyle::bsClear) brush_.SetStyle(gdi::TBrushStyle::bsSolid);
}

// Same rules as SetBrushColor, applied to the pen: a clear pen keeps its colour, and a colour
// given to a clear pen makes it solid.
void TppCustomGraphic::SetPenColor(gdi::TColor color, bool clear) {
  if (clear) {
    pen_.SetStyle(gdi::TPenStyle::psClear);
    return;
  }
  pen_.SetColor(color);
  if (pen_.Style == gdi::TPenStyle::psClear) pen_.SetStyle(gdi::TPenStyle::psSolid);
}

void TppCustomGraphic::SetPenWidth(int width) { pen_.SetWidth(width); }

// A null value or the brush itself is ignored; otherwise the settings are copied into the owned
// brush, which fires OnChange.
void TppCustomGraphic::SetBrush(const gdi::TBrush* value) {
  if (value && value != &brush_) brush_.Assign(*value);
}

void TppCustomGraphic::SetPen(const gdi::TPen* value) {
  if (value && value != &pen_) pen_.Assign(*value);
}

// Does nothing while loading or reading a stream. Otherwise it repaints the design control and the
// design, then signals Changed.
void TppCustomGraphic::GraphicChanged() {
  if (LoadingOrReading()) return;
  InvalidateDesignControl();
  InvalidateDesign();
  Changed();
}

// ---------------------------------------------------------------- TppShape

TppShape::TppShape(cls::TComponent* owner) : TppCustomGraphic(owner) {
  SetDefaultPropName("Shape");
  SetDrawCommandClass(&TppDrawShape::StaticClass());
}

// There is no equality check, so every call repaints.
void TppShape::SetShape(TShapeType value) {
  shape_ = value;
  GraphicChanged();
}

// Transparent follows the brush: a bsClear brush makes the shape transparent, and any other style
// makes it opaque.
void TppShape::GraphicChanged() {
  TppCustomGraphic::GraphicChanged();
  bool clear = Brush()->Style == gdi::TBrushStyle::bsClear;
  if (Transparent() != clear) SetTransparent(clear);
}

// Works in screen pixels and converts back. Example: pen width 3 gives p 1; a 100 by 60 box gives
// s 60; for stCircle, x = 1 + 20 = 21, right = 99 - 20 = 79, y = 1 and bottom = 59, so the shape
// is 58 by 58.
void TppShape::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomGraphic::PropertiesToDrawCommand(command);
  auto* shape = cls::ObjectAs<TppDrawShape>(command);
  if (!shape) return;
  const TppRect& r = PrintRect();
  // In screen pixels, inside the pen's half width.
  int p = std::max(0, Pen()->Width) / 2;
  int x = p, y = p;
  int w, h;
  // When printing, the size comes from the print rectangle; at design time it is the control's
  // screen size.
  if (IsPrinting()) {
    w = ToScreen(r.Right - r.Left, ppHorizontal);
    h = ToScreen(r.Bottom - r.Top, ppVertical);
  } else {
    w = spWidth();
    h = spHeight();
  }
  w = std::max(0, w);
  h = std::max(0, h);
  int right = x + w - 2 * p, bottom = y + h - 2 * p;
  int s = std::min(w, h);
  TShapeType type = shape_;
  // Square, round square and circle are centred in the box as an s by s square.
  if (type == TShapeType::stSquare || type == TShapeType::stRoundSquare || type == TShapeType::stCircle) {
    x += (w - s) / 2;
    right -= (w - s) / 2;
    y += (h - s) / 2;
    bottom -= (h - s) / 2;
  }
  // The square variants become their rectangle or ellipse counterparts, because their box has
  // already been made square.
  switch (type) {
    case TShapeType::stSquare: type = TShapeType::stRectangle; break;
    case TShapeType::stRoundSquare: type = TShapeType::stRoundRect; break;
    case TShapeType::stCircle: type = TShapeType::stEllipse; break;
    default: break;
  }
  // The offsets are relative to the print rectangle's corner.
  shape->SetLeft(r.Left + FromScreen(x));
  shape->SetTop(r.Top + FromScreen(y));
  // A shape smaller than its pen has no size left.
  shape->SetWidth(FromScreen(std::max(0, right - x)));
  shape->SetHeight(FromScreen(std::max(0, bottom - y)));
  // The corner radius is a quarter of the smaller side before the pen inset; for example, s 60
  // gives 15 pixels, converted back.
  int32_t round = FromScreen(s / 4);
  shape->SetXCornerRound(round);
  shape->SetYCornerRound(round);
  shape->SetBrush(Brush());
  shape->SetPen(Pen());
  shape->SetShapeType(type);
}

// ---------------------------------------------------------------- TppLine

TppLine::TppLine(cls::TComponent* owner) : TppCustomGraphic(owner) {
  // A new line is 50 by 15 screen pixels, transparent, and 0.75 points heavy.
  SetBounds(mmLeft(), mmTop(), FromScreen(50), FromScreen(15));
  SetTransparent(true);
  SetDefaultPropName("Position");
  SetDrawCommandClass(&TppDrawLine::StaticClass());
  SetWeight(0.75f);
}

void TppLine::SetPosition(TppLinePositionType value) {
  position_ = value;
  GraphicChanged();
}

void TppLine::SetStyle(TppLineStyleType value) {
  style_ = value;
  GraphicChanged();
}

// Non-finite values are ignored and others are clamped to 0..1000 points. The pen width is points
// times ppi over 72, rounded, so 0.75 at 96 ppi gives 1 pixel. settingWeight_ keeps GraphicChanged
// from replacing the exact weight with one derived from the rounded width.
void TppLine::SetWeight(float value) {
  if (!std::isfinite(value)) return;
  value = std::clamp(value, 0.0f, 1000.0f);
  settingWeight_ = true;
  weight_ = value;
  int width = static_cast<int>(ppNint(static_cast<double>(ScreenPPI()) * value / 72));
  Pen()->SetWidth(width);
  lastPenWidth_ = Pen()->Width;
  settingWeight_ = false;
}

// The inverse of SetWeight's conversion: width 1 at 96 ppi gives 0.75 points.
float TppLine::WeightOfPen() const { return static_cast<float>(Pen()->Width) / ScreenPPI() * 72; }

// Only a pen width changed outside SetWeight, for example through the Pen property, re-derives the
// weight. An unchanged width keeps a fractional weight such as 0.5, which rounds to the same
// pixel.
void TppLine::GraphicChanged() {
  TppCustomGraphic::GraphicChanged();
  if (settingWeight_ || Pen()->Width == lastPenWidth_) return;
  lastPenWidth_ = Pen()->Width;
  weight_ = WeightOfPen();
}

// Streams older than version 3000 get their weight from the pen width; newer streams keep the
// stored weight.
void TppLine::Convert(int64_t version) {
  TppCustomGraphic::Convert(version);
  if (version >= 3000) return;
  weight_ = WeightOfPen();
  lastPenWidth_ = Pen()->Width;
}

// The line receives the whole print rectangle, its position and style, and the weight in points
// alongside the pen.
void TppLine::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomGraphic::PropertiesToDrawCommand(command);
  auto* line = cls::ObjectAs<TppDrawLine>(command);
  if (!line) return;
  line->SetLineStyle(style_);
  line->SetLinePosition(position_);
  const TppRect& r = PrintRect();
  line->SetLeft(r.Left);
  line->SetTop(r.Top);
  line->SetWidth(r.Right - r.Left);
  line->SetHeight(r.Bottom - r.Top);
  line->SetPen(Pen());
  line->SetWeight(weight_);
}

// ---------------------------------------------------------------- TppCustomImage

TppCustomImage::TppCustomImage(cls::TComponent* owner) : TppCustomComponent(owner) {
  // Starts at 50 by 50 screen pixels; every picture change runs PictureChanged.
  SetBounds(mmLeft(), mmTop(), FromScreen(50), FromScreen(50));
  SetDrawCommandClass(&TppDrawImage::StaticClass());
  picture_.OnChange = [this] { PictureChanged(); };
}

// Assigning the picture to itself is skipped; otherwise the value is copied into the owned
// picture, whose OnChange then runs PictureChanged.
void TppCustomImage::SetPicture(gdi::TPicture* value) {
  if (value != &picture_) picture_.Assign(value);
}

// No equality check, unlike SetMaintainAspectRatio, so every call repaints.
void TppCustomImage::SetCenter(bool value) {
  center_ = value;
  PictureChanged();
  InvalidateDesignControl();
}

void TppCustomImage::SetMaintainAspectRatio(bool value) {
  if (value == maintainAspectRatio_) return;
  maintainAspectRatio_ = value;
  PictureChanged();
  InvalidateDesignControl();
}

void TppCustomImage::SetStretch(bool value) {
  stretch_ = value;
  PictureChanged();
  InvalidateDesignControl();
}

void TppCustomImage::SetDirectDraw(bool value) {
  directDraw_ = value;
  PictureChanged();
  InvalidateDesignControl();
}

// Also runs PictureChanged, so when printing a transparency change counts as a picture change.
void TppCustomImage::SetTransparent(bool value) {
  TppCustomComponent::SetTransparent(value);
  PictureChanged();
  InvalidateDesignControl();
}

// Restarts the count that ImageName appends, once per report generation.
void TppCustomImage::InitGeneration() {
  TppCustomComponent::InitGeneration();
  imageCount_ = 0;
}

// Skipped while loading or reading. AutoSize resizes only when the picture has both a width and a
// height, keeping the position. While printing, each change is counted through CountImage.
void TppCustomImage::PictureChanged() {
  if (LoadingOrReading()) return;
  if (AutoSize() && picture_.Width() > 0 && picture_.Height() > 0)
    SetBounds(mmLeft(), mmTop(), ConvertToMMThousandths(static_cast<float>(picture_.Width()), utScreenPixels),
              ConvertToMMThousandths(static_cast<float>(picture_.Height()), utScreenPixels, ppVertical));
  InvalidateDesignControl();
  if (IsPrinting()) CountImage();
}

// A data-aware image with a field shows the pipeline's display name for that field, or the raw
// field name when there is no pipeline; otherwise it shows the user name.
void TppCustomImage::GetCaption(std::string& text) {
  if (IsDataAware() && !DataField().empty())
    text = DataPipeline() ? DataPipeline()->GetFieldDisplayName(DataField()) : DataField();
  else
    text = UserName();
}

// The name plus the count, so a component named Image1 with count 2 gives Image12.
std::string TppCustomImage::ImageName() { return Name() + std::to_string(imageCount_); }

// An unnamed component is first given a unique name, so the image name built after it has a stem.
void TppCustomImage::PropertiesToDrawCommand(TppDrawCommand* command) {
  TppCustomComponent::PropertiesToDrawCommand(command);
  auto* image = cls::ObjectAs<TppDrawImage>(command);
  if (!image) return;
  const TppRect& r = PrintRect();
  image->SetLeft(r.Left);
  image->SetTop(r.Top);
  image->SetWidth(r.Right - r.Left);
  image->SetHeight(r.Bottom - r.Top);
  image->SetStretch(stretch_);
  image->SetCenter(center_);
  image->SetMaintainAspectRatio(maintainAspectRatio_);
  image->SetDirectDraw(directDraw_);
  if (Name().empty()) {
    std::string name;
    MakeUniqueName(this, name);
    SetName(name);
  }
  image->SetImageName(ImageName());
  image->SetPicture(&picture_);
  image->SetTransparent(Transparent());
}

// ---------------------------------------------------------------- TppImage

TppImage::TppImage(cls::TComponent* owner) : TppCustomImage(owner) {}

// Turning AutoSize on resizes the image to its picture at once.
void TppImage::SetAutoSize(bool value) {
  TppCustomImage::SetAutoSize(value);
  PictureChanged();
}

// Streams older than 4201 with a picture get DirectDraw on exactly when that picture holds a
// metafile.
void TppImage::Convert(int64_t version) {
  TppCustomImage::Convert(version);
  if (version < 4201 && !Picture()->Empty()) SetDirectDraw(Picture()->HasMetafile());
}

// ---------------------------------------------------------------- TppDBImage

TppDBImage::TppDBImage(cls::TComponent* owner) : TppCustomImage(owner) {
  SetDefaultPropEditType(ppPropEditDataField);
  SetDefaultPropName("DataField");
}

// Only switching AutoDisplay on loads the picture; switching it off leaves the current picture.
void TppDBImage::SetAutoDisplay(bool value) {
  if (value == autoDisplay_) return;
  autoDisplay_ = value;
  if (value) LoadPicture();
}

// Unknown names are ignored, and known ones are stored in the table's spelling, so bitmap becomes
// Bitmap. During loading or reading only the name is stored; otherwise DirectDraw is turned on for
// MetaFile and off for every other type.
void TppDBImage::SetGraphicType(const std::string& value) {
  const TppGraphicTypeRow* row = FindGraphicType(value);
  if (!row) return;
  graphicType_ = row->Name;
  if (LoadingOrReading()) return;
  SetDirectDraw(graphicType_ == "MetaFile");
  InvalidateDesignControl();
  Changed();
}

// At design time, outside loading, a new field or pipeline reloads the picture at once.
void TppDBImage::SetDataField(const std::string& value) {
  TppCustomImage::SetDataField(value);
  if (HasState(cls::csDesigning) && !LoadingOrReading()) LoadPicture();
}

void TppDBImage::SetDataPipeline(TppDataPipeline* value) {
  TppCustomImage::SetDataPipeline(value);
  if (HasState(cls::csDesigning) && !LoadingOrReading()) LoadPicture();
}

// Only repaints: there is no auto-size and no CountImage call, so loads_, not imageCount_, numbers
// this class's images.
void TppDBImage::PictureChanged() { InvalidateDesignControl(); }

void TppDBImage::GetDescription(std::string& text) {
  text = DataField().empty() ? UserName() : UserName() + ": " + DataField();
}

// The picture is emptied first, so a skipped or failed load leaves no picture. Without an
// OnGetPicture handler or a scripting event, AutoDisplay and available data are required. BLOB and
// graphic fields are decoded with the GraphicType class, or a bitmap when none matches. String
// fields are read as a file path and loaded only if that file exists, and other field types stay
// empty.
void TppDBImage::LoadPicture() {
  gdi::TPicture* picture = Picture();
  picture->Adopt(nullptr);
  if (IsPrinting()) ++loads_;
  if (!OnGetPicture && !HasEventNotify(ciImageGetPicture)) {
    if (!autoDisplay_ || !IsDataAvailable()) return;
    TppDataPipeline* pipeline = DataPipeline();
    try {
      TppDataType type = pipeline->GetFieldDataType(DataField());
      if (type == dtBLOB || type == dtGraphic) {
        // The pipeline gives a blob's bytes as its text.
        std::string bytes = pipeline->GetFieldAsString(DataField());
        if (bytes.empty()) return;
        const TppGraphicTypeRow* row = FindGraphicType(graphicType_);
        ppPictureFromBlob(picture, cls::Owned<gdi::TGraphic>(row ? row->Make() : new gdi::TBitmap), bytes);
      } else if (type == dtString) {
        std::string file = pipeline->GetFieldAsString(DataField());
        if (!file.empty() && win::FileExists(file)) picture->LoadFromFile(file);
      }
    } catch (const cls::Exception&) {
      picture->Adopt(nullptr);  // a picture that cannot be read prints as none
    }
    return;
  }
  // When a handler or script event exists, the pipeline is not read: the handler runs first, then
  // the script gets the same picture.
  if (OnGetPicture) OnGetPicture(this, picture);
  TraParamList params;
  params.AddParam("aPicture", daObject, false, false, {}, &gdi::TPicture::StaticClass());
  // The parameter points at the local pointer, so the script reads the picture through that
  // address.
  params.SetParamAddress(0, &picture);
  SendEventNotify(this, ciImageGetPicture, &params);
}

std::string TppDBImage::ImageName() {
  // The load count stands for the record: every record's picture is loaded
  // once while the report generates.
  TppDataPipeline* pipeline = DataPipeline();
  // The name joins the component name, the pipeline name (empty when there is none), the field and
  // the load count.
  return Name() + (pipeline ? pipeline->Name() : std::string()) + DataField() + std::to_string(loads_);
}

void TppDBImage::PropertiesToDrawCommand(TppDrawCommand* command) {
  // Loading first gives the draw command this record's picture and lets ImageName include this
  // load.
  LoadPicture();
  TppCustomImage::PropertiesToDrawCommand(command);
}

// ---------------------------------------------------------------- registration

namespace {

using namespace ppDrwCmdProps;

// Built once on first use and kept in a function-local static.
const cls::TTypeInfo* PenType() {
  static const cls::TTypeInfo* type = cls::MakeClassTypeInfo("TPen", &gdi::TPen::StaticClass());
  return type;
}

const cls::TTypeInfo* BrushType() {
  static const cls::TTypeInfo* type = cls::MakeClassTypeInfo("TBrush", &gdi::TBrush::StaticClass());
  return type;
}

// A thin wrapper that forwards to ppDrwCmdProps' Object for pen and brush properties.
template <class C, class T>
cls::TPropInfo Owned(const char* name, const cls::TTypeInfo* type, T* (C::*get)(), void (C::*set)(const T*)) {
  return Object<C, T>(name, type, get, set);
}

// The properties shapes and lines share, in the order they are published.
void PublishGraphicCommon(cls::TClassInfo& c) {
  // The call order sets the published order, placing Pen among the inherited names.
  TppPrintable::PublishProperties(c, {"OnDrawCommandClick", "OnDrawCommandCreate", "ParentHeight", "ParentWidth"});
  cls::PublishProperty(c, Owned<TppCustomGraphic, gdi::TPen>("Pen", PenType(), &TppCustomGraphic::Pen,
                                                             &TppCustomGraphic::SetPen));
  TppPrintable::PublishProperties(c, {"ReprintOnOverFlow", "ShiftWithParent", "StretchWithParent"});
  cls::PublishProperty(c, ppUserNameProperty());
  TppPrintable::PublishProperties(c, {"Visible", "Height", "Left", "Top", "Width"});
}

void PublishImageCommon(cls::TClassInfo& c) {
  using I = TppCustomImage;
  // The Picture type information is built once, on the first call.
  static const cls::TTypeInfo* picture = cls::MakeClassTypeInfo("TPicture", &gdi::TPicture::StaticClass());
  cls::TPropInfo center = Bool<I>("Center", &I::Center, &I::SetCenter);
  // The streamed default for Center is marked as true.
  center.Default = 1;
  cls::PublishProperty(c, center);
  cls::PublishProperty(c, Bool<I>("DirectDraw", &I::DirectDraw, &I::SetDirectDraw));
  cls::PublishProperty(c, Bool<I>("MaintainAspectRatio", &I::MaintainAspectRatio, &I::SetMaintainAspectRatio));
  TppPrintable::PublishProperties(c, {"OnDrawCommandClick", "OnDrawCommandCreate", "ParentHeight", "ParentWidth"});
  cls::TPropInfo p;
  p.Name = "Picture";
  p.Type = picture;
  // The Picture setter casts with ObjectAs, so an object that is not a picture arrives as null.
  p.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<I*>(o)->Picture(); };
  p.SetObj = [](cls::TObject* o, cls::TObject* v) { static_cast<I*>(o)->SetPicture(cls::ObjectAs<gdi::TPicture>(v)); };
  cls::PublishProperty(c, p);
  TppPrintable::PublishProperties(c, {"ReprintOnOverFlow", "ShiftWithParent"});
  cls::PublishProperty(c, Bool<I>("Stretch", &I::Stretch, &I::SetStretch));
  TppPrintable::PublishProperties(c, {"StretchWithParent", "Transparent"});
  cls::PublishProperty(c, ppUserNameProperty());
  TppPrintable::PublishProperties(c, {"Visible", "Height", "Left", "Top", "Width"});
}

}  // namespace

// Registers the four classes, then publishes each one's properties. Only the shape gets Brush,
// added before the shared graphic set.
void ppRegisterCtrlsGraphicUnit() {
  for (cls::TClass c : {&TppShape::StaticClass(), &TppLine::StaticClass(), &TppImage::StaticClass(),
                        &TppDBImage::StaticClass()})
    cls::RegisterClass(c);

  auto& shape = TppShape::StaticClass();
  cls::PublishProperty(shape, Owned<TppCustomGraphic, gdi::TBrush>("Brush", BrushType(), &TppCustomGraphic::Brush,
                                                                   &TppCustomGraphic::SetBrush));
  PublishGraphicCommon(shape);
  cls::PublishProperty(shape, Enum<TppShape, TShapeType>("Shape", &TppShape::Shape, &TppShape::SetShape,
                                                         TShapeType::stRectangle));

  auto& line = TppLine::StaticClass();
  PublishGraphicCommon(line);
  cls::PublishProperty(line, Enum<TppLine, TppLinePositionType>("Position", &TppLine::Position,
                                                                &TppLine::SetPosition, lpTop));
  cls::PublishProperty(line, Enum<TppLine, TppLineStyleType>("Style", &TppLine::Style, &TppLine::SetStyle, lsSingle));
  cls::TPropInfo weight = cls::FloatProperty<TppLine, float>("Weight", &TppLine::Weight, &TppLine::SetWeight);
  // The float setter is replaced so non-finite values are dropped and the value is clamped as a
  // double before it is narrowed to float.
  weight.SetFloat = [](cls::TObject* o, double v) {
    if (std::isfinite(v)) static_cast<TppLine*>(o)->SetWeight(static_cast<float>(std::clamp(v, 0.0, 1000.0)));
  };
  cls::PublishProperty(line, weight);

  auto& image = TppImage::StaticClass();
  // Only TppImage publishes AutoSize, with a default of false.
  cls::PublishProperty(image, ppAutoSizeProperty(false));
  PublishImageCommon(image);

  using D = TppDBImage;
  auto& db = D::StaticClass();
  cls::TPropInfo autoDisplay = Bool<D>("AutoDisplay", &D::AutoDisplay, &D::SetAutoDisplay);
  autoDisplay.Default = 1;
  cls::PublishProperty(db, autoDisplay);
  TppPrintable::PublishProperties(db, {"DataField", "DataPipeline"});
  cls::TPropInfo graphicType = cls::StrProperty<D>("GraphicType", &D::GraphicType, &D::SetGraphicType);
  cls::PublishProperty(db, graphicType);
  cls::PublishProperty(db, cls::MethodProperty<D>("OnGetPicture", &D::OnGetPicture));
  cls::TPropInfo parent = cls::OrdProperty<TppComponent, bool>(
      "ParentDataPipeline", cls::TypeInfoBoolean(), &TppComponent::ParentDataPipeline,
      &TppComponent::SetParentDataPipeline);
  // ParentDataPipeline is published with a stated default of true.
  parent.HasDefault = true;
  parent.Default = 1;
  cls::PublishProperty(db, parent);
  PublishImageCommon(db);
}

// ---- scripting ----

RA_IMPLEMENT_RTTI(TraTppCustomImageRTTI)
RA_IMPLEMENT_RTTI(TraTppDBImageRTTI)
RA_IMPLEMENT_RTTI(TraTppCustomGraphicRTTI)
RA_IMPLEMENT_RTTI(TraTppLineRTTI)
RA_IMPLEMENT_RTTI(TraTppShapeRTTI)

const TraMembers* TraTppCustomImageRTTI::Members() const {
  using C = TppCustomImage;
  // Built once on the first call, chaining the inherited members before this class's own.
  static const TraMembers members(
      inherited::Members(),
      {raProperty<C, daBoolean>("Center", &C::Center, &C::SetCenter),
       raProperty<C, daBoolean>("DirectDraw", &C::DirectDraw, &C::SetDirectDraw),
       raProperty<C, daBoolean>("MaintainAspectRatio", &C::MaintainAspectRatio, &C::SetMaintainAspectRatio),
       raProperty<C, daBoolean>("Stretch", &C::Stretch, &C::SetStretch),
       raProperty<C, daBoolean>("Transparent", &C::Transparent, &C::SetTransparent)});
  return &members;
}

const TraMembers* TraTppDBImageRTTI::Members() const {
  static const TraMembers members(
      inherited::Members(),
      {raEvent("OnGetPicture", ciImageGetPicture, {raParam("aPicture", daObject, &gdi::TPicture::StaticClass())})});
  return &members;
}

const TraMembers* TraTppCustomGraphicRTTI::Members() const {
  using C = TppCustomGraphic;
  static const TraMembers members(
      inherited::Members(),
      {raObjectProperty<C, gdi::TBrush>("Brush", [](C* c) { return c->Brush(); }, &C::SetBrush),
       raObjectProperty<C, gdi::TPen>("Pen", [](C* c) { return c->Pen(); }, &C::SetPen)});
  return &members;
}

const TraMembers* TraTppLineRTTI::Members() const {
  using C = TppLine;
  static const TraMembers members(
      inherited::Members(), {raEnumProperty<C, TppLinePositionType>("Position", &C::Position, &C::SetPosition),
                             raEnumProperty<C, TppLineStyleType>("Style", &C::Style, &C::SetStyle)});
  return &members;
}

const TraMembers* TraTppShapeRTTI::Members() const {
  using C = TppShape;
  static const TraMembers members(inherited::Members(),
                                  {raEnumProperty<C, TShapeType>("Shape", &C::Shape, &C::SetShape)});
  return &members;
}

// ---- design popup menus ----

namespace {

// The item names serve both to create the menu items and to find them again in UpdatePopupMenu.
constexpr std::pair<const char*, TppLinePositionType> kLinePositionItems[] = {
    {"PositionTop", lpTop}, {"PositionBottom", lpBottom}, {"PositionLeft", lpLeft}, {"PositionRight", lpRight}};
constexpr std::pair<const char*, TppLineStyleType> kLineStyleItems[] = {{"StyleSingle", lsSingle},
                                                                       {"StyleDouble", lsDouble}};

}  // namespace

void TppLine::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomGraphic::CreatePopupMenu(menu);
  // Items start at order 6: the two styles take 6 and 7, and the four positions take 8 to 11.
  int order = 6;
  for (const auto& [name, style] : kLineStyleItems)
    menu->AddAction<TppLine>(order++, name, 0, [style = style](TppLine& l) { l.SetStyle(style); });
  for (const auto& [name, position] : kLinePositionItems)
    menu->AddAction<TppLine>(order++, name, 0, [position = position](TppLine& l) { l.SetPosition(position); });
}

void TppLine::UpdatePopupMenu(TppPopupMenu* menu) {
  TppCustomGraphic::UpdatePopupMenu(menu);
  if (!menu) return;
  for (const auto& [name, style] : kLineStyleItems)
    if (ui::TMenuItem* i = menu->FindItem(name)) i->Checked = style_ == style;
  for (const auto& [name, position] : kLinePositionItems)
    if (ui::TMenuItem* i = menu->FindItem(name)) i->Checked = position_ == position;
}

void TppImage::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomImage::CreatePopupMenu(menu);
  // Loading a chosen file needs a picture-open dialog, which the platform
  // does not have.
  menu->AddAction<TppImage>(6, "Picture", 0);
}

void TppDBImage::CreatePopupMenu(TppPopupMenu*& menu) {
  TppCustomImage::CreatePopupMenu(menu);
  // Every click looks up the menu's component at click time and sets the graphic type named by the
  // clicked item.
  ui::TMenuItem* parent = menu->AddAction<TppDBImage>(6, "GraphicType", 0);
  if (!parent) return;
  for (const auto& row : ppGraphicTypes) {
    auto* item = new ui::TMenuItem(menu);
    item->Caption = row.Name;
    item->OnClick = [menu, name = std::string(row.Name)](cls::TObject*) {
      if (auto* image = cls::ObjectAs<TppDBImage>(menu->Component())) image->SetGraphicType(name);
    };
    parent->Add(item);
  }
}

void TppDBImage::UpdatePopupMenu(TppPopupMenu* menu) {
  TppCustomImage::UpdatePopupMenu(menu);
  // Ticks the item whose caption matches graphicType_, ignoring case.
  if (ui::TMenuItem* parent = menu ? menu->FindItem("GraphicType") : nullptr)
    for (int i = 0; i < parent->Count(); ++i)
      parent->Items(i)->Checked = cls::SameText(parent->Items(i)->Caption, graphicType_);
}
