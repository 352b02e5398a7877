-- Provinces, their cities and the cities' counties for the registration
-- dialog. A city's CODE is its telephone area code, a county's CODE its
-- six-digit administrative division code; the registration request
-- carries both. A province's code is not used.
PROVINCE_LIST = {
  { NAME = "北京市", CITY = {
    { NAME = "北京市", CODE = "010", CITY = {
      { NAME = "东城区", CODE = "110101" }, { NAME = "西城区", CODE = "110102" },
      { NAME = "朝阳区", CODE = "110105" }, { NAME = "丰台区", CODE = "110106" },
      { NAME = "石景山区", CODE = "110107" }, { NAME = "海淀区", CODE = "110108" },
      { NAME = "门头沟区", CODE = "110109" }, { NAME = "房山区", CODE = "110111" },
      { NAME = "通州区", CODE = "110112" }, { NAME = "顺义区", CODE = "110113" },
      { NAME = "昌平区", CODE = "110114" }, { NAME = "大兴区", CODE = "110115" },
      { NAME = "怀柔区", CODE = "110116" }, { NAME = "平谷区", CODE = "110117" },
      { NAME = "密云区", CODE = "110118" }, { NAME = "延庆区", CODE = "110119" },
    } },
  } },
  { NAME = "上海市", CITY = {
    { NAME = "上海市", CODE = "021", CITY = {
      { NAME = "黄浦区", CODE = "310101" }, { NAME = "徐汇区", CODE = "310104" },
      { NAME = "长宁区", CODE = "310105" }, { NAME = "静安区", CODE = "310106" },
      { NAME = "普陀区", CODE = "310107" }, { NAME = "虹口区", CODE = "310109" },
      { NAME = "杨浦区", CODE = "310110" }, { NAME = "闵行区", CODE = "310112" },
      { NAME = "宝山区", CODE = "310113" }, { NAME = "嘉定区", CODE = "310114" },
      { NAME = "浦东新区", CODE = "310115" }, { NAME = "金山区", CODE = "310116" },
      { NAME = "松江区", CODE = "310117" }, { NAME = "青浦区", CODE = "310118" },
      { NAME = "奉贤区", CODE = "310120" }, { NAME = "崇明区", CODE = "310151" },
    } },
  } },
  { NAME = "广东省", CITY = {
    { NAME = "广州市", CODE = "020", CITY = {
      { NAME = "荔湾区", CODE = "440103" }, { NAME = "越秀区", CODE = "440104" },
      { NAME = "海珠区", CODE = "440105" }, { NAME = "天河区", CODE = "440106" },
      { NAME = "白云区", CODE = "440111" }, { NAME = "黄埔区", CODE = "440112" },
      { NAME = "番禺区", CODE = "440113" }, { NAME = "花都区", CODE = "440114" },
      { NAME = "南沙区", CODE = "440115" }, { NAME = "从化区", CODE = "440117" },
      { NAME = "增城区", CODE = "440118" },
    } },
    { NAME = "深圳市", CODE = "0755", CITY = {
      { NAME = "罗湖区", CODE = "440303" }, { NAME = "福田区", CODE = "440304" },
      { NAME = "南山区", CODE = "440305" }, { NAME = "宝安区", CODE = "440306" },
      { NAME = "龙岗区", CODE = "440307" }, { NAME = "盐田区", CODE = "440308" },
      { NAME = "龙华区", CODE = "440309" }, { NAME = "坪山区", CODE = "440310" },
      { NAME = "光明区", CODE = "440311" },
    } },
    { NAME = "珠海市", CODE = "0756", CITY = {
      { NAME = "香洲区", CODE = "440402" }, { NAME = "斗门区", CODE = "440403" },
      { NAME = "金湾区", CODE = "440404" },
    } },
    { NAME = "汕头市", CODE = "0754", CITY = {
      { NAME = "龙湖区", CODE = "440507" }, { NAME = "金平区", CODE = "440511" },
      { NAME = "濠江区", CODE = "440512" }, { NAME = "潮阳区", CODE = "440513" },
      { NAME = "潮南区", CODE = "440514" }, { NAME = "澄海区", CODE = "440515" },
      { NAME = "南澳县", CODE = "440523" },
    } },
    { NAME = "佛山市", CODE = "0757", CITY = {
      { NAME = "禅城区", CODE = "440604" }, { NAME = "南海区", CODE = "440605" },
      { NAME = "顺德区", CODE = "440606" }, { NAME = "三水区", CODE = "440607" },
      { NAME = "高明区", CODE = "440608" },
    } },
  } },
  { NAME = "浙江省", CITY = {
    { NAME = "杭州市", CODE = "0571", CITY = {
      { NAME = "上城区", CODE = "330102" }, { NAME = "拱墅区", CODE = "330105" },
      { NAME = "西湖区", CODE = "330106" }, { NAME = "滨江区", CODE = "330108" },
      { NAME = "萧山区", CODE = "330109" }, { NAME = "余杭区", CODE = "330110" },
      { NAME = "富阳区", CODE = "330111" }, { NAME = "临安区", CODE = "330112" },
      { NAME = "钱塘区", CODE = "330113" }, { NAME = "临平区", CODE = "330114" },
      { NAME = "桐庐县", CODE = "330122" }, { NAME = "淳安县", CODE = "330127" },
      { NAME = "建德市", CODE = "330182" },
    } },
    { NAME = "宁波市", CODE = "0574", CITY = {
      { NAME = "海曙区", CODE = "330203" }, { NAME = "江北区", CODE = "330205" },
      { NAME = "北仑区", CODE = "330206" }, { NAME = "镇海区", CODE = "330211" },
      { NAME = "鄞州区", CODE = "330212" }, { NAME = "奉化区", CODE = "330213" },
      { NAME = "象山县", CODE = "330225" }, { NAME = "宁海县", CODE = "330226" },
      { NAME = "余姚市", CODE = "330281" }, { NAME = "慈溪市", CODE = "330282" },
    } },
    { NAME = "温州市", CODE = "0577", CITY = {
      { NAME = "鹿城区", CODE = "330302" }, { NAME = "龙湾区", CODE = "330303" },
      { NAME = "瓯海区", CODE = "330304" }, { NAME = "洞头区", CODE = "330305" },
      { NAME = "永嘉县", CODE = "330324" }, { NAME = "平阳县", CODE = "330326" },
      { NAME = "苍南县", CODE = "330327" }, { NAME = "文成县", CODE = "330328" },
      { NAME = "泰顺县", CODE = "330329" }, { NAME = "瑞安市", CODE = "330381" },
      { NAME = "乐清市", CODE = "330382" },
    } },
  } },
  { NAME = "江苏省", CITY = {
    { NAME = "南京市", CODE = "025", CITY = {
      { NAME = "玄武区", CODE = "320102" }, { NAME = "秦淮区", CODE = "320104" },
      { NAME = "建邺区", CODE = "320105" }, { NAME = "鼓楼区", CODE = "320106" },
      { NAME = "浦口区", CODE = "320111" }, { NAME = "栖霞区", CODE = "320113" },
      { NAME = "雨花台区", CODE = "320114" }, { NAME = "江宁区", CODE = "320115" },
      { NAME = "六合区", CODE = "320116" }, { NAME = "溧水区", CODE = "320117" },
      { NAME = "高淳区", CODE = "320118" },
    } },
    { NAME = "无锡市", CODE = "0510", CITY = {
      { NAME = "锡山区", CODE = "320205" }, { NAME = "惠山区", CODE = "320206" },
      { NAME = "滨湖区", CODE = "320211" }, { NAME = "梁溪区", CODE = "320213" },
      { NAME = "新吴区", CODE = "320214" }, { NAME = "江阴市", CODE = "320281" },
      { NAME = "宜兴市", CODE = "320282" },
    } },
    { NAME = "苏州市", CODE = "0512", CITY = {
      { NAME = "虎丘区", CODE = "320505" }, { NAME = "吴中区", CODE = "320506" },
      { NAME = "相城区", CODE = "320507" }, { NAME = "姑苏区", CODE = "320508" },
      { NAME = "吴江区", CODE = "320509" }, { NAME = "常熟市", CODE = "320581" },
      { NAME = "张家港市", CODE = "320582" }, { NAME = "昆山市", CODE = "320583" },
      { NAME = "太仓市", CODE = "320585" },
    } },
  } },
  { NAME = "四川省", CITY = {
    { NAME = "成都市", CODE = "028", CITY = {
      { NAME = "锦江区", CODE = "510104" }, { NAME = "青羊区", CODE = "510105" },
      { NAME = "金牛区", CODE = "510106" }, { NAME = "武侯区", CODE = "510107" },
      { NAME = "成华区", CODE = "510108" }, { NAME = "龙泉驿区", CODE = "510112" },
      { NAME = "青白江区", CODE = "510113" }, { NAME = "新都区", CODE = "510114" },
      { NAME = "温江区", CODE = "510115" }, { NAME = "双流区", CODE = "510116" },
      { NAME = "郫都区", CODE = "510117" },
    } },
    { NAME = "绵阳市", CODE = "0816", CITY = {
      { NAME = "涪城区", CODE = "510703" }, { NAME = "游仙区", CODE = "510704" },
      { NAME = "安州区", CODE = "510705" }, { NAME = "三台县", CODE = "510722" },
      { NAME = "盐亭县", CODE = "510723" }, { NAME = "梓潼县", CODE = "510725" },
      { NAME = "北川羌族自治县", CODE = "510726" }, { NAME = "平武县", CODE = "510727" },
      { NAME = "江油市", CODE = "510781" },
    } },
  } },
}
