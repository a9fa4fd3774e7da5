// Block formatting: the tree walk and what each kind of node does to the rows and columns.
// Every block saves the columns and alignment it changes on entry and restores them on exit;
// it ends the waiting row before it moves a column. The walk keeps one frame per open
// container on an explicit stack, never on the call stack, so nesting of any depth renders.
#include "render/Render.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "common/Console.h"

namespace {

// The frame stack: a fixed block serves ordinary documents; a document nested deeper than
// that grows it, and the grown block is kept for the renders that follow. The walk keeps its
// place on the stack in a FrameCursor of its own; only a grow changes the stack's record.
struct FrameStack {
  BlockFrame Initial[1024];
  BlockFrame* Frames = Initial;
  size_t Capacity = sizeof Initial / sizeof Initial[0];
};

FrameStack Stack;

// The walk's place on the stack: the top frame and the last one the block holds.
struct FrameCursor {
  BlockFrame* Top;
  BlockFrame* Last;
};

// Doubles the block, which is full up to `top`, and returns the cursor on the same frame of
// the new block.
[[gnu::noinline]] FrameCursor GrowFrames(BlockFrame* top) {
  const size_t depth = static_cast<size_t>(top - Stack.Frames) + 1;
  const size_t capacity = Stack.Capacity * 2;
  auto* grown = static_cast<BlockFrame*>(std::malloc(capacity * sizeof(BlockFrame)));
  if (grown == nullptr) RunTimeFailure(FailNoMemory, "allocating memory");
  std::memcpy(grown, Stack.Frames, depth * sizeof(BlockFrame));
  if (Stack.Frames != Stack.Initial) std::free(Stack.Frames);
  Stack.Frames = grown;
  Stack.Capacity = capacity;
  return {grown + depth - 1, grown + capacity - 1};
}

// Pushes a frame for the container `node` and returns it (valid until the next push); the
// entry action fills in what it saves, and no other field is read.
inline BlockFrame& PushFrame(FrameCursor& at, const DocNode* node) {
  if (at.Top == at.Last) at = GrowFrames(at.Top);
  BlockFrame& frame = *++at.Top;
  frame.Node = node;
  return frame;
}

bool IsListKind(const DocNode* node) {
  return node != nullptr &&
         (node->Kind == KindUl || node->Kind == KindOl || node->Kind == KindDl);
}

// --- entry and exit of each container; the walk calls them around the children -------------

void BeginHeading(RenderState& state) {
  FlushPending(state);
  EnsureBlankLine(state);
}

void BeginList(RenderState& state, const DocNode* parent, bool numbered, BlockFrame& frame) {
  FlushPending(state);
  // A list nested in another list follows the item above it with no blank line.
  if (!IsListKind(parent)) EnsureBlankLine(state);
  frame.List.Number = state.ListNumber;
  state.ListNumber = numbered ? 1 : 0;
  Ring.LeftCol = static_cast<uint16_t>(Ring.LeftCol + 6);
}

void EndList(RenderState& state, const BlockFrame& frame) {
  FlushPending(state);
  Ring.LeftCol = static_cast<uint16_t>(Ring.LeftCol - 6);
  state.ListNumber = frame.List.Number;
}

void BeginDefList(RenderState& state, BlockFrame& frame) {
  FlushPending(state);
  frame.List.Base = Ring.ListBase;
  Ring.ListBase = Ring.LeftCol;
}

void EndDefList(RenderState& state, const BlockFrame& frame) {
  FlushPending(state);
  Ring.LeftCol = Ring.ListBase;
  Ring.ListBase = frame.List.Base;
}

void BeginPre(RenderState& state, BlockFrame& frame) {
  FlushPending(state);
  EnsureBlankLine(state);
  frame.Pre.Preformatted = state.Preformatted;
  state.Preformatted = true;
}

// No FlushPending: a last line without a line end runs on into the text after the block.
void EndPre(RenderState& state, const BlockFrame& frame) { state.Preformatted = frame.Pre.Preformatted; }

void BeginQuote(RenderState& state) {
  FlushPending(state);
  EnsureBlankLine(state);
  Ring.LeftCol = static_cast<uint16_t>(Ring.LeftCol + 4);
  Ring.RightCol = static_cast<uint16_t>(Ring.RightCol - 4);
}

void EndQuote(RenderState& state) {
  FlushPending(state);
  Ring.LeftCol = static_cast<uint16_t>(Ring.LeftCol - 4);
  Ring.RightCol = static_cast<uint16_t>(Ring.RightCol + 4);
}

void BeginCenter(RenderState& state, BlockFrame& frame) {
  FlushPending(state);
  frame.Align = {state.Align, state.DefaultAlign};
  state.Align = AlignCenter;
  state.DefaultAlign = AlignCenter;
}

void EndCenter(RenderState& state, const BlockFrame& frame) {
  FlushPending(state);
  state.Align = frame.Align.Align;
  state.DefaultAlign = frame.Align.DefaultAlign;
}

void RenderParagraph(RenderState& state, const DocNode* node) {
  if (state.Preformatted) return;
  FlushPending(state);
  ReadAlign(state, node);
  AdvanceRow(state);
}

// A text node: what running text is made of, with the space nodes between.
inline void VisitText(RenderState& state, const DocNode* node) {
  const CText text = node->RunText();
  if (text == nullptr) return;
  if ((node->Layout & DocNode::Collapsed) != 0)
    AddCollapsedText(state, text);
  else
    AddText(state, text);
}

// What each kind of node does besides letting the walk through its children: the one list
// that both the walk and Enter/Leave read. Enter and Leave switch over every action, so the
// compiler reports an action either of them forgets. Kinds without one (B, I, A, unknown
// tags...) are containers and no more.
enum class NodeAction : uint8_t {
  None, Text, Space, Title, Paragraph, Item, Break, Rule, Dd, Dt, Heading,
  List, NumberedList, DefList, Center, Pre, Quote, Table, Row, Cell,
};

constexpr std::array<NodeAction, 256> MakeActions() {
  std::array<NodeAction, 256> actions{};
  actions[KindText] = NodeAction::Text;
  actions[KindSpace] = NodeAction::Space;
  actions[KindTitle] = NodeAction::Title;
  actions[KindP] = NodeAction::Paragraph;
  actions[KindLi] = NodeAction::Item;
  actions[KindBr] = NodeAction::Break;
  actions[KindHr] = NodeAction::Rule;
  actions[KindDd] = NodeAction::Dd;
  actions[KindDt] = NodeAction::Dt;
  for (int kind = KindH1; kind <= KindH8; ++kind) actions[static_cast<size_t>(kind)] = NodeAction::Heading;
  actions[KindUl] = NodeAction::List;
  actions[KindOl] = NodeAction::NumberedList;
  actions[KindDl] = NodeAction::DefList;
  actions[KindCenter] = NodeAction::Center;
  actions[KindPre] = NodeAction::Pre;
  actions[KindBlockquote] = NodeAction::Quote;
  actions[KindTable] = NodeAction::Table;
  actions[KindTr] = NodeAction::Row;
  actions[KindTd] = actions[KindTh] = NodeAction::Cell;
  return actions;
}
constexpr std::array<NodeAction, 256> Actions = MakeActions();

// The actions from Heading on have an exit as well as an entry.
constexpr bool HasExit(NodeAction action) { return action >= NodeAction::Heading; }

// The exit of a container, once its children are done.
void Leave(RenderState& state, const BlockFrame& frame) {
  switch (Actions[frame.Node->Kind]) {
    case NodeAction::Heading: FlushPending(state); break;
    case NodeAction::List:
    case NodeAction::NumberedList: EndList(state, frame); break;
    case NodeAction::DefList: EndDefList(state, frame); break;
    case NodeAction::Center: EndCenter(state, frame); break;
    case NodeAction::Pre: EndPre(state, frame); break;
    case NodeAction::Quote: EndQuote(state); break;
    case NodeAction::Table: EndTable(state, frame); break;
    case NodeAction::Row: EndRow(state, frame); break;
    case NodeAction::Cell: EndCell(state, frame); break;
    case NodeAction::None:
    case NodeAction::Text:
    case NodeAction::Space:
    case NodeAction::Title:
    case NodeAction::Paragraph:
    case NodeAction::Item:
    case NodeAction::Break:
    case NodeAction::Rule:
    case NodeAction::Dd:
    case NodeAction::Dt: break;
  }
}

bool PlainRowsLoop = true;  // off only in the tests that hold the loop against the walk

// Pushes `frame`, kept in a local while the node's children were taken, for the walk to go
// on from a child of `node`.
inline void PushKept(FrameCursor& at, const DocNode* node, const BlockFrame& frame) {
  BlockFrame& pushed = PushFrame(at, node);
  pushed = frame;
  pushed.Node = node;
}

// The rows of a table whose cells hold only texts and spaces, most tables, drawn from the
// table's first child `node` with the steps the walk would take, in one loop and without the
// walk's dispatch per node; the frames of the row and cell stay in locals. Returns the first
// node that is no such row, cell, text or space, with the frames of the row and cell around
// it pushed, for the walk to go on from; null once the table's list is done.
[[gnu::noinline, gnu::flatten]] const DocNode* DrawPlainRows(RenderState& state, const DocNode* node,
                                                             FrameCursor& at) {
  BlockFrame row{}, frame{};
  for (;;) {
    if (node->Kind == KindTr) {
      BeginPlainRow(state, row);
      if (const DocNode* cell = node->FirstChild(); cell != nullptr) {
        for (;;) {
          const NodeAction cellAction = Actions[cell->Kind];
          if (cellAction != NodeAction::Cell) {
            if (cellAction != NodeAction::Space) {
              PushKept(at, node, row);
              return cell;
            }
            if (state.Pending.Len > 0) AppendBlank(state);
          } else {
            BeginRowCell(state, frame);
            for (const DocNode* leaf = cell->FirstChild(); leaf != nullptr;) {
              const NodeAction action = Actions[leaf->Kind];
              if (action == NodeAction::Text) {
                VisitText(state, leaf);
              } else if (action != NodeAction::Space) {
                PushKept(at, node, row);
                PushKept(at, cell, frame);
                return leaf;
              } else if (state.Pending.Len > 0) {
                AppendBlank(state);
              }
              if ((leaf->Layout & DocNode::LastInList) != 0) break;
              leaf = reinterpret_cast<const DocNode*>(ArenaAtNonNull(leaf->Link));
            }
            EndRowCell(state, frame);
          }
          if ((cell->Layout & DocNode::LastInList) != 0) break;
          cell = reinterpret_cast<const DocNode*>(ArenaAtNonNull(cell->Link));
        }
      }
      EndPlainRow(state, row);
    } else {
      if (Actions[node->Kind] != NodeAction::Space) return node;
      if (state.Pending.Len > 0) AppendBlank(state);
    }
    if ((node->Layout & DocNode::LastInList) != 0) return nullptr;
    node = reinterpret_cast<const DocNode*>(ArenaAtNonNull(node->Link));
  }
}

// Does what a node asks and returns the first of its children that the walk renders next,
// with the node's frame pushed; null when the node is done (childless, or of a kind whose
// children never reach the output). The top frame's node is the node's parent.
const DocNode* Enter(RenderState& state, const DocNode* node, NodeAction action, FrameCursor& at) {
  if (!HasExit(action)) {
    switch (action) {
      case NodeAction::Text: VisitText(state, node); return nullptr;
      case NodeAction::Space:
        if (state.Pending.Len > 0) AppendBlank(state);
        return nullptr;
      case NodeAction::Title: return nullptr;  // the title never reaches the output
      case NodeAction::Paragraph: RenderParagraph(state, node); return nullptr;
      case NodeAction::Item: RenderItemMarker(state); return nullptr;
      case NodeAction::Break: FlushPending(state); return nullptr;
      case NodeAction::Rule: RenderRule(state); return nullptr;
      case NodeAction::Dd:
        FlushPending(state);
        Ring.LeftCol = static_cast<uint16_t>(Ring.ListBase + 4);
        break;
      case NodeAction::Dt:
        FlushPending(state);
        Ring.LeftCol = Ring.ListBase;
        break;
      case NodeAction::None:
      case NodeAction::Heading:
      case NodeAction::List:
      case NodeAction::NumberedList:
      case NodeAction::DefList:
      case NodeAction::Center:
      case NodeAction::Pre:
      case NodeAction::Quote:
      case NodeAction::Table:
      case NodeAction::Row:
      case NodeAction::Cell: break;
    }
    // A container without an exit needs a frame only while its children are walked.
    const DocNode* child = node->FirstChild();
    if (child != nullptr) PushFrame(at, node);
    return child;
  }
  // The frame goes on before the entry action, which fills in what it saves; the frame
  // below it is the parent's, which only a list asks for.
  BlockFrame& frame = PushFrame(at, node);
  bool plainRows = PlainRowsLoop;
  switch (action) {
    case NodeAction::Heading: BeginHeading(state); break;
    case NodeAction::List: BeginList(state, (&frame - 1)->Node, false, frame); break;
    case NodeAction::NumberedList: BeginList(state, (&frame - 1)->Node, true, frame); break;
    case NodeAction::DefList: BeginDefList(state, frame); break;
    case NodeAction::Center: BeginCenter(state, frame); break;
    case NodeAction::Pre: BeginPre(state, frame); break;
    case NodeAction::Quote: BeginQuote(state); break;
    case NodeAction::Table: plainRows = BeginTable(state, node, frame) && plainRows; break;
    case NodeAction::Row: BeginRow(state, frame); break;
    case NodeAction::Cell: BeginCell(state, frame); break;
    case NodeAction::None:
    case NodeAction::Text:
    case NodeAction::Space:
    case NodeAction::Title:
    case NodeAction::Paragraph:
    case NodeAction::Item:
    case NodeAction::Break:
    case NodeAction::Rule:
    case NodeAction::Dd:
    case NodeAction::Dt: break;
  }
  const DocNode* child = node->FirstChild();
  if (child != nullptr && action == NodeAction::Table && plainRows)
    child = DrawPlainRows(state, child, at);
  if (child == nullptr) {
    Leave(state, *at.Top);  // the frame is the node's again, though a grow may have moved it
    --at.Top;
  }
  return child;
}

}  // namespace


void RenderNodes(RenderState& state, const DocNode* node) {
  if (node == nullptr) return;
  // A frame for the list's parent, found once, so that the top frame's node is always the
  // parent of the node being rendered.
  FrameCursor at{Stack.Frames, Stack.Frames + Stack.Capacity - 1};
  at.Top->Node = node->Parent();
  for (;;) {
    // Runs of text and spaces between tags are most of a document: taken here, without a call.
    const NodeAction action = Actions[node->Kind];
    if (action == NodeAction::Text) {
      VisitText(state, node);
    } else if (action == NodeAction::Space) {
      if (state.Pending.Len > 0) AppendBlank(state);
    } else if (const DocNode* child = Enter(state, node, action, at); child != nullptr) {
      node = child;
      continue;
    }
    // The node is done: the walk goes on to its next sibling, or, from the last child of a
    // list, leaves the parent (found on the stack, not through the node's link) and goes on
    // from there.
    while ((node->Layout & DocNode::LastInList) != 0) {
      if (at.Top == Stack.Frames) return;
      const BlockFrame& frame = *at.Top;
      node = frame.Node;
      // A table's cells and rows are most of the exits: theirs are taken here, without
      // Leave's call and jump table, the others through Leave.
      const NodeAction exit = Actions[node->Kind];
      if (exit == NodeAction::Cell) EndCell(state, frame);
      else if (exit == NodeAction::Row) EndRow(state, frame);
      else if (HasExit(exit)) Leave(state, frame);
      --at.Top;
    }
    // Not the last of its list: the link is its next sibling, never the null reference.
    node = reinterpret_cast<const DocNode*>(ArenaAtNonNull(node->Link));
  }
}

void SetPlainRowsLoop(bool on) { PlainRowsLoop = on; }

OutFile OutputFile;

[[gnu::noinline]] void RenderDocument(std::string_view outputName, const DocNode* firstNode) {
  if (Options.TextToStdout) {
    ConsoleOpenText(OutputFile);  // -s: standard output, or the window
  } else {
    CreateOutFile(OutputFile, outputName);
  }
  ResetRing();
  ResetTables();
  RenderState state;
  state.Out = &OutputFile;
  RenderNodes(state, firstNode);
  FlushPending(state);
  DrainRing(state);
  CloseOutFile(OutputFile);
}

void RenderItemMarker(RenderState& state) {
  FlushPending(state);
  // Made from the right end of a small buffer: a marker is at most "65535.", and a Str255
  // would be a 256-byte copy per item.
  char marker[8];
  char* first = marker + sizeof marker;
  if (state.ListNumber == 0) {
    *--first = '*';
  } else {
    *--first = '.';
    for (uint32_t n = state.ListNumber; n != 0; n /= 10) *--first = static_cast<char>('0' + n % 10);
    ++state.ListNumber;  // a 16-bit count: after 65535 the items get the bullet
  }
  const int64_t length = marker + sizeof marker - first;
  // Straight into the row left of the text area; what does not fit left of it is clipped.
  PutCells(int64_t{ColPos(Ring.LeftCol)} - length, first, length);
}

void RenderRule(RenderState& state) {
  // At most one Pending of dashes: a wider text area shows at most 140 of them anyway.
  static constexpr int32_t RuleMax = 254;
  static const struct Dashes {
    char Chars[RuleMax];
    Dashes() { std::memset(Chars, '-', sizeof Chars); }
  } dashes;
  FlushPending(state);
  const int32_t w = TextWidth();
  if (w > 0) AddChars(state, dashes.Chars, static_cast<size_t>(w > RuleMax ? RuleMax : w));
  FlushPending(state);
}

void ReadAlign(RenderState& state, const DocNode* node) {
  state.Align = state.DefaultAlign;
  // The parameter's value, compared with letter case folded, without an upper-cased copy.
  const TagParam* align = FindParamRecord(node->Params(), "ALIGN");
  if (align == nullptr || align->Value() == nullptr) return;
  const CText value = align->Value();
  if (EqualFolded(value, "LEFT")) state.Align = AlignLeft;
  else if (EqualFolded(value, "RIGHT")) state.Align = AlignRight;
  else if (EqualFolded(value, "CENTER")) state.Align = AlignCenter;
}
