// Component and record declarations: each type declares its scene fields once, and the
// scene loader, validator, instantiation and copying all work from that declaration.
//
//   // flower.cpp
//   BW_COMPONENT(Flower, order::Default) {
//     BW_FIELDS(t, m_FallTime, m_Light);            // named as the members
//     t.Field("m_Speed", &Flower::m_Speed).Range(0, 10);  // a field with more to say
//   }
//
// Include this header from .cpp files only.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/curves.h"
#include "platform/base/layer_mask.h"

namespace bw {

enum class FieldKind {
  Bool, Int, Float, String, Vec2, Vec3, Quat, Color, Enum, LayerMask,
  ObjectRef, TransformRef, ComponentRef, Curve, Gradient, Struct, List
};

struct RecordType;

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Int;
  size_t offset = 0;
  // Struct: the record type. List: the element's description (name unused, offset 0).
  const RecordType* record = nullptr;
  std::shared_ptr<FieldInfo> element;
  // ComponentRef: the referenced type's name and a check/assign pair.
  std::string refTypeName;
  bool (*isRefType)(Component*) = nullptr;
  void (*assignRef)(void* field, Object* target) = nullptr;  // any ref kind
  Object* (*readRef)(const void* field) = nullptr;
  // Enum: accepted names (an integer is accepted too).
  std::vector<std::pair<std::string, int>> enumNames;
  int enumSize = 4;
  // List operations on the std::vector.
  size_t (*listSize)(const void*) = nullptr;
  void (*listResize)(void*, size_t) = nullptr;
  void* (*listAt)(void*, size_t) = nullptr;
  // Copies the whole value (used for instantiation of live objects).
  void (*copy)(void* dst, const void* src) = nullptr;
  // A string (or list of strings) naming a template of the scene file that the component
  // instantiates; the loader follows these to find templates that instantiate themselves.
  bool namesTemplate = false;
  // The numbers a value that cannot work otherwise must lie in (each one of a vector):
  // [minValue, maxValue], the minimum itself excluded when minExclusive. Anything else is
  // a load error naming the field.
  double minValue = -std::numeric_limits<double>::infinity();
  double maxValue = std::numeric_limits<double>::infinity();
  bool minExclusive = false;
  FieldInfo& Positive() {
    minValue = 0;
    minExclusive = true;
    return *this;
  }
  FieldInfo& Range(double lo, double hi) {
    minValue = lo;
    maxValue = hi;
    minExclusive = false;
    return *this;
  }
  FieldInfo& NamesTemplate() {
    namesTemplate = true;
    if (element) element->NamesTemplate();
    return *this;
  }
};

struct RecordType {
  std::string name;
  std::vector<FieldInfo> fields;
  const FieldInfo* FindField(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
};

// A named operation of a component, bound to UI controls and timeline signals. A
// parameterless one has `call`; one taking a number has `callFloat`.
struct OperationInfo {
  std::string name;
  std::function<void(Component*)> call;
  std::function<void(Component*, float)> callFloat;
};

struct ComponentType : RecordType {
  int executionOrder = 0;
  std::vector<OperationInfo> operations;
  const OperationInfo* FindOperation(std::string_view n, bool withNumber) const {
    for (auto& o : operations)
      if (o.name == n && (withNumber ? bool(o.callFloat) : bool(o.call))) return &o;
    return nullptr;
  }
  std::type_index cppType = std::type_index(typeid(void));
  Component* (*create)() = nullptr;
  bool (*isType)(Component*) = nullptr;
  int id = -1;  // index in the registry, for the scene's type tests
  // Which frame passes the type has work in (it or a base overrides the call); the scene
  // walks only those in each pass.
  bool hasFixedUpdate = true, hasUpdate = true, hasLateUpdate = true, hasGUI = true;
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();
  const ComponentType* Find(std::string_view name) const;
  const ComponentType* Find(std::type_index t) const;
  ComponentType& Add(std::unique_ptr<ComponentType> t);
  const std::vector<std::unique_ptr<ComponentType>>& types() const { return m_Types; }

 private:
  std::vector<std::unique_ptr<ComponentType>> m_Types;
};

template <class T>
class RecordBuilder;

namespace reflect_detail {
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type { using Elem = T; };
template <class T>
concept Describable = requires(RecordBuilder<T>& b) { T::Describe(b); };

template <class S> const RecordType* RecordOf();
}  // namespace reflect_detail

// Builds the field list of a component or of a plain record (struct).
template <class T>
class RecordBuilder {
 public:
  using Record = T;

  explicit RecordBuilder(RecordType& rt, const T* probe, ComponentType* component = nullptr)
      : m_Type(rt), m_Probe(probe), m_Component(component) {}

  // The default-constructed instance the fields were described from: its member
  // initialisers are the fields' defaults.
  const T& defaults() const { return *m_Probe; }

  // A named operation for UI controls and timeline signals:
  //   t.Operation("JumpToNextLevel", &Goal::JumpToNextLevel);   // void ()
  //   t.Operation("SetVolume", &VolumeSlider::SetVolume);       // void (number)
  //   t.Operation("Stop", [](ParticleEmitter& p) { p.Stop(false); });
  // A whole-number parameter receives the number rounded to the nearest whole one.
  template <class B, class R>
    requires std::is_base_of_v<B, T>
  void Operation(const char* name, R (B::*method)()) {
    Operation(name, [method](T& c) { (c.*method)(); });
  }
  template <class B, class R, class A>
    requires std::is_base_of_v<B, T> && std::is_arithmetic_v<A>
  void Operation(const char* name, R (B::*method)(A)) {
    Operation(name, [method](T& c, float v) { (c.*method)(FromNumber<A>(v)); });
  }
  // The same with a lambda, for an operation that binds arguments of its own.
  template <class F>
    requires(!std::is_member_function_pointer_v<F>) && std::is_invocable_v<const F&, T&>
  void Operation(const char* name, F f) {
    static_assert(std::is_base_of_v<Component, T>, "only components have operations");
    NewOperation(name).call = [f](Component* c) { f(*static_cast<T*>(c)); };
  }
  template <class F>
    requires(!std::is_member_function_pointer_v<F>) && std::is_invocable_v<const F&, T&, float>
  void Operation(const char* name, F f) {
    static_assert(std::is_base_of_v<Component, T>, "only components have operations");
    NewOperation(name).callFloat = [f](Component* c, float v) { f(*static_cast<T*>(c), v); };
  }

  // `member` may belong to a base class of T (fields a component inherits).
  template <class M, class B>
    requires std::is_base_of_v<B, T>
  FieldInfo& Field(const char* name, M B::*member) {
    FieldInfo f = Describe<M>();
    f.name = name;
    const B* base = m_Probe;
    f.offset = static_cast<size_t>(reinterpret_cast<const char*>(&(base->*member)) -
                                   reinterpret_cast<const char*>(m_Probe));
    m_Type.fields.push_back(std::move(f));
    return m_Type.fields.back();
  }
  // An enum field with its accepted names, e.g. {{"Button", 0}, {"Direction", 1}}.
  template <class M, class B>
    requires std::is_base_of_v<B, T>
  FieldInfo& Enum(const char* name, M B::*member, std::vector<std::pair<std::string, int>> names) {
    FieldInfo& f = Field(name, member);
    f.enumNames = std::move(names);
    return f;
  }

  template <class M>
  static FieldInfo Describe() {
    FieldInfo f;
    f.copy = [](void* d, const void* s) { *static_cast<M*>(d) = *static_cast<const M*>(s); };
    if constexpr (std::is_same_v<M, bool>) f.kind = FieldKind::Bool;
    else if constexpr (std::is_enum_v<M>) { f.kind = FieldKind::Enum; f.enumSize = sizeof(M); }
    else if constexpr (std::is_integral_v<M>) { static_assert(sizeof(M) == 4, "int fields are 32-bit"); f.kind = FieldKind::Int; }
    else if constexpr (std::is_same_v<M, float>) f.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>) f.kind = FieldKind::String;
    else if constexpr (std::is_same_v<M, Vec2>) f.kind = FieldKind::Vec2;
    else if constexpr (std::is_same_v<M, Vec3>) f.kind = FieldKind::Vec3;
    else if constexpr (std::is_same_v<M, Quat>) f.kind = FieldKind::Quat;
    else if constexpr (std::is_same_v<M, Color>) f.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<M, bw::LayerMask>) f.kind = FieldKind::LayerMask;
    else if constexpr (std::is_same_v<M, AnimationCurve>) f.kind = FieldKind::Curve;
    else if constexpr (std::is_same_v<M, Gradient>) f.kind = FieldKind::Gradient;
    else if constexpr (reflect_detail::IsRef<M>::value) {
      using Target = typename reflect_detail::IsRef<M>::Target;
      f.readRef = [](const void* fld) -> Object* { return static_cast<const M*>(fld)->get(); };
      if constexpr (std::is_same_v<Target, GameObject>) {
        f.kind = FieldKind::ObjectRef;
        f.assignRef = [](void* fld, Object* o) { static_cast<M*>(fld)->Reset(dynamic_cast<GameObject*>(o)); };
      } else if constexpr (std::is_same_v<Target, Transform>) {
        f.kind = FieldKind::TransformRef;
        f.assignRef = [](void* fld, Object* o) { static_cast<M*>(fld)->Reset(dynamic_cast<Transform*>(o)); };
      } else {
        static_assert(std::is_base_of_v<Component, Target>, "Ref fields point at objects, transforms or components");
        f.kind = FieldKind::ComponentRef;
        f.isRefType = [](Component* c) { return dynamic_cast<Target*>(c) != nullptr; };
        f.assignRef = [](void* fld, Object* o) { static_cast<M*>(fld)->Reset(dynamic_cast<Target*>(o)); };
        f.refTypeName = TypeNameOf<Target>();
      }
    } else if constexpr (reflect_detail::IsVector<M>::value) {
      using E = typename reflect_detail::IsVector<M>::Elem;
      f.kind = FieldKind::List;
      f.element = std::make_shared<FieldInfo>(Describe<E>());
      f.listSize = [](const void* v) { return static_cast<const M*>(v)->size(); };
      f.listResize = [](void* v, size_t n) { static_cast<M*>(v)->resize(n); };
      f.listAt = [](void* v, size_t i) -> void* { return &(*static_cast<M*>(v))[i]; };
    } else {
      static_assert(reflect_detail::Describable<M>,
                    "record fields need a static Describe(RecordBuilder<T>&)");
      f.kind = FieldKind::Struct;
      f.record = reflect_detail::RecordOf<M>();
    }
    return f;
  }

  template <class C>
  static std::string TypeNameOf() {
    // Resolved lazily: the referenced type may register later during static init.
    return std::string("@") + typeid(C).name();
  }

 private:
  template <class A>
  static A FromNumber(float v) {
    if constexpr (std::is_integral_v<A> && !std::is_same_v<A, bool>) return static_cast<A>(std::lround(v));
    else return static_cast<A>(v);
  }
  OperationInfo& NewOperation(const char* name) {
    m_Component->operations.push_back(OperationInfo{name, {}, {}});
    return m_Component->operations.back();
  }

  RecordType& m_Type;
  const T* m_Probe;
  ComponentType* m_Component;
};

namespace reflect_detail {
template <class S>
const RecordType* RecordOf() {
  static const RecordType* rt = [] {
    auto* r = new RecordType();
    static const S probe{};
    RecordBuilder<S> b(*r, &probe);
    S::Describe(b);
    return r;
  }();
  return rt;
}

// True when T (or a base between it and Component) overrides the frame call; a name
// that T overloads or hides counts as overridden.
#define BW_OVERRIDES_PASS(Name)                                                      \
  template <class T>                                                                 \
  constexpr bool Overrides##Name() {                                                 \
    if constexpr (requires { &T::Name; })                                            \
      return !std::is_same_v<decltype(&T::Name), void (Component::*)()>;             \
    else                                                                             \
      return true;                                                                   \
  }
BW_OVERRIDES_PASS(FixedUpdate)
BW_OVERRIDES_PASS(Update)
BW_OVERRIDES_PASS(LateUpdate)
BW_OVERRIDES_PASS(OnGUI)
#undef BW_OVERRIDES_PASS

template <class T>
struct ComponentRegistrar {
  ComponentRegistrar(const char* name, int order, void (*describe)(RecordBuilder<T>&)) {
    auto ct = std::make_unique<ComponentType>();
    ct->name = name;
    ct->executionOrder = order;
    ct->cppType = std::type_index(typeid(T));
    ct->create = []() -> Component* { return new T(); };
    ct->isType = [](Component* c) { return dynamic_cast<T*>(c) != nullptr; };
    ct->hasFixedUpdate = OverridesFixedUpdate<T>();
    ct->hasUpdate = OverridesUpdate<T>();
    ct->hasLateUpdate = OverridesLateUpdate<T>();
    ct->hasGUI = OverridesOnGUI<T>();
    T probe;
    RecordBuilder<T> b(*ct, &probe, ct.get());
    describe(b);
    TypeRegistry::Get().Add(std::move(ct));
  }
};
}  // namespace reflect_detail

// Resolves the "@typeid" names of component references to registered names.
std::string ResolveRefTypeName(const std::string& raw);

}  // namespace bw

// Fields named as their members, in order: BW_FIELDS(t, m_Speed, m_Mask) declares
// t.Field("m_Speed", &T::m_Speed) and t.Field("m_Mask", &T::m_Mask). A field that needs
// more (a range, enum names, another name) is declared on its own with t.Field.
#define BW_FIELDS(builder, ...)                                                                    \
  do {                                                                                             \
    auto& bw_fields_builder = (builder);                                                           \
    using bw_fields_record = typename std::remove_reference_t<decltype(bw_fields_builder)>::Record; \
    BW_PP_FOR_EACH(BW_PP_FIELD, __VA_ARGS__)                                                       \
  } while (0)
#define BW_PP_FIELD(name) bw_fields_builder.Field(#name, &bw_fields_record::name);
// Applies `macro` to each argument (up to 256): each rescan of BW_PP_EXPAND takes one more.
#define BW_PP_FOR_EACH(macro, ...) __VA_OPT__(BW_PP_EXPAND(BW_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define BW_PP_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(BW_PP_FOR_EACH_AGAIN BW_PP_PARENS(macro, __VA_ARGS__))
#define BW_PP_FOR_EACH_AGAIN() BW_PP_FOR_EACH_STEP
#define BW_PP_PARENS ()
#define BW_PP_EXPAND(...) BW_PP_EXPAND3(BW_PP_EXPAND3(BW_PP_EXPAND3(BW_PP_EXPAND3(__VA_ARGS__))))
#define BW_PP_EXPAND3(...) BW_PP_EXPAND2(BW_PP_EXPAND2(BW_PP_EXPAND2(BW_PP_EXPAND2(__VA_ARGS__))))
#define BW_PP_EXPAND2(...) BW_PP_EXPAND1(BW_PP_EXPAND1(BW_PP_EXPAND1(BW_PP_EXPAND1(__VA_ARGS__))))
#define BW_PP_EXPAND1(...) __VA_ARGS__

// Declares a component type with its execution order and opens the field description body.
#define BW_COMPONENT(Type, Order)                                                                   \
  static void bw_describe_##Type(::bw::RecordBuilder<Type>& t);                                     \
  static ::bw::reflect_detail::ComponentRegistrar<Type> bw_registrar_##Type(#Type, Order,           \
                                                                            &bw_describe_##Type);   \
  static void bw_describe_##Type([[maybe_unused]] ::bw::RecordBuilder<Type>& t)
