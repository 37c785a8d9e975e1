// RadioGroup: the buttons of a menu page of which at most one is on, kept as
// indices into the page's button list. Owned by its GadgetPage. Main thread.
#pragma once

class RadioGroup {
public:
    static constexpr int kMaxMembers = 32;

    explicit RadioGroup(int id) : groupId(id) {}

    int id() const { return groupId; }
    int memberCount() const { return count; }
    int member(int slot) const { return slot >= 0 && slot < count ? members[slot] : -1; }
    bool contains(int buttonIndex) const;
    // Appends a button index; false (nothing changes) when the group is full.
    bool addMember(int buttonIndex);

private:
    int groupId;
    int count = 0;
    int members[kMaxMembers];
};

inline bool RadioGroup::contains(int buttonIndex) const {
    for (int i = 0; i < count; ++i) {
        if (members[i] == buttonIndex) return true;
    }
    return false;
}

inline bool RadioGroup::addMember(int buttonIndex) {
    if (count >= kMaxMembers) return false;
    members[count++] = buttonIndex;
    return true;
}
